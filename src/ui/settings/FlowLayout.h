#pragma once
// Children side by side from the left, a new row whenever the next would run past the
// width, like words in a paragraph; each child at its ideal size, top-aligned in rows as
// tall as their tallest child. `spacing` is both the gap in a row and between rows.
#include <QLayout>
#include <QList>
#include <QPointF>
#include <QSizeF>

namespace orv {

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    struct Result {
        QList<QPointF> positions;
        QList<QSizeF> sizes;
        qreal height = 0;
        qreal width = 0; // the widest row, counting the gap after its last child
    };
    // The measuring pass: a child wraps when x > 0 and x + its width > maxWidth.
    static Result compute(const QList<QSizeF> &sizes, qreal spacing, qreal maxWidth);

    explicit FlowLayout(qreal spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect &rect) override;

private:
    QList<QSizeF> itemSizes() const;
    QList<QLayoutItem *> m_items;
    qreal m_flowSpacing;
};

} // namespace orv
