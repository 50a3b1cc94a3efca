/*
 * Piles the visible cards upwards from the bottom edge of the area, in the host's coordinates.
 * Card changes arrive by signal and area or host changes by event filter; both end in one function
 * that recomputes the whole pile, so no position is carried over between runs.
 */
#include "ui/media/MediaBannerStack.h"

#include "ui/media/MediaBannerCard.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace orv {

namespace {
constexpr int kStackMaxWidth = 560;
// The gap under each card, both to the area's edge and to the card below.
constexpr int kCardBottomMargin = 12;
} // namespace

MediaBannerStack::MediaBannerStack(QWidget *host, QWidget *area, QList<MediaBannerCard *> bottomUp)
    : QObject(host), m_host(host), m_area(area)
{
    for (MediaBannerCard *card : bottomUp) {
        m_cards.append(card);
        connect(card, &MediaBannerCard::layoutChanged, this, &MediaBannerStack::place);
    }
    host->installEventFilter(this);
    if (area)
        area->installEventFilter(this);
}

bool MediaBannerStack::eventFilter(QObject *watched, QEvent *event)
{
    const bool areaMoved = watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Move);
    const bool hostResized = watched == m_host && event->type() == QEvent::Resize;
    if (areaMoved || hostResized)
        place();
    return QObject::eventFilter(watched, event);
}

void MediaBannerStack::place()
{
    const QRect area = m_area && m_area->isVisible() ? QRect(m_area->mapTo(m_host, QPoint()), m_area->size())
                                                     : m_host->rect();
    // An area 500 wide gives 460, one 800 wide stops at 560, and one 180 wide still gets 200.
    const int width = std::min(kStackMaxWidth, std::max(200, area.width() - 40));
    int bottom = area.y() + area.height();
    for (MediaBannerCard *card : m_cards) {
        if (!card || !card->isVisible())
            continue;
        const int cardWidth = std::min(width, card->maximumWidth());
        // A card's texts wrap to its width, so its height is known only once it has one:
        // place it, let its layout settle, and place it again at its real height.
        for (int pass = 0; pass < 2; ++pass) {
            const int h = card->sizeHint().height();
            card->setGeometry(area.x() + (area.width() - cardWidth) / 2, bottom - h - kCardBottomMargin, cardWidth, h);
            if (QLayout *layout = card->layout())
                layout->activate();
        }
        card->raise();
        // The next visible card is measured from this one's top; hidden cards were skipped above
        // and leave no gap.
        bottom = card->y();
    }
}

} // namespace orv

#include "moc_MediaBannerStack.cpp"
