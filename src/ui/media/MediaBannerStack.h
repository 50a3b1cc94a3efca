#pragma once
// Places the media cards in one stack at the bottom centre of a content area of their
// host: the first card lowest, each next one above it, all inside the area, so a bar
// below the area (the input bar and its pickers) is never covered. The cards are
// placed again whenever the area moves or changes size, or a card changes. GUI thread.
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace orv {

class MediaBannerCard;

class MediaBannerStack final : public QObject {
    Q_OBJECT
public:
    // `host` is the cards' parent; `area` a widget inside it whose rectangle they stay in.
    MediaBannerStack(QWidget *host, QWidget *area, QList<MediaBannerCard *> bottomUp);

    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_host;
    QPointer<QWidget> m_area;
    QList<QPointer<MediaBannerCard>> m_cards;
};

} // namespace orv
