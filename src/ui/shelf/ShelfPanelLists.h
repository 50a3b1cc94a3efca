#pragma once
// The shelf panel's two lists: the shelf's entries (missing and reserved marks,
// context menu, drag out, reordering by drag) and the saved collections (counts,
// open, merge, update, delete), each with its empty state. Existence is tested each
// time a row or menu is built. GUI thread.
#include <QListWidget>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QStackedLayout;

namespace orv {

class ShelfStore;
struct ShelfItem;

// Icon, title and detail, centred; no actions.
class ShelfEmptyState : public QWidget {
    Q_OBJECT
public:
    ShelfEmptyState(const QString &icon, const QString &title, const QString &detail, QWidget *parent = nullptr);
};

class ShelfItemsListView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const ShelfItem &)> onReveal;
        std::function<void(const ShelfItem &)> onAttach;
        std::function<void(const ShelfItem &)> onRemove;
        std::function<void(const QString &path)> onPreview;
    };

    ShelfItemsListView(ShelfStore &store, Callbacks callbacks, QWidget *parent = nullptr);

    QSet<QUuid> selection() const;
    void setSelection(const QSet<QUuid> &ids);
    void rebuild();
    QListWidget *list() const { return m_list; }
    bool showsEmptyState() const;
    // The context menu of the row at `row`, built now.
    QMenu *contextMenuFor(int row);

Q_SIGNALS:
    void selectionChanged();

private:
    ShelfStore &m_store;
    Callbacks m_callbacks;
    QStackedLayout *m_stack = nullptr;
    QListWidget *m_list = nullptr;
    bool m_rebuilding = false;
};

class ShelfCollectionsListView : public QWidget {
    Q_OBJECT
public:
    // `selectAll`: a double click asks the panel to select every shelf item.
    using Loaded = std::function<void(bool selectAll)>;

    ShelfCollectionsListView(ShelfStore &store, Loaded onLoaded, QWidget *parent = nullptr);

    QSet<QUuid> selection() const;
    void setSelection(const QSet<QUuid> &ids);
    void rebuild();
    QListWidget *list() const { return m_list; }
    bool showsEmptyState() const;
    QMenu *contextMenuFor(int row);

Q_SIGNALS:
    void selectionChanged();

private:
    ShelfStore &m_store;
    Loaded m_onLoaded;
    QStackedLayout *m_stack = nullptr;
    QListWidget *m_list = nullptr;
    bool m_rebuilding = false;
};

} // namespace orv
