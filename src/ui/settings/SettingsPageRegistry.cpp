/*
 * Holds the settings pages in registration order and hands out pointers to them, sorted on
 * request. The pointers lead into m_pages, and a later add may move its elements, so registration
 * has to be finished before a pointer is kept. A pane that needs scrolling is wrapped by
 * settingsHostedScroll.
 */
#include "ui/settings/SettingsPageRegistry.h"

#include "platform/OrvLog.h"
#include "platform/RawEnum.h"
#include "ui/base/OrvTheme.h"

#include <QScrollArea>

#include <algorithm>

namespace orv {

SettingsPage SettingsPage::declared(SettingsPane id, std::function<QWidget *(const SettingsPageContext &)> makePane)
{
    // The orv:: prefix is needed, as a bare title would name the struct's own member. The order is
    // the enum's numeric value, so moving an enumerator can move its page.
    return SettingsPage{.id = id,
                        .title = orv::title(id),
                        .symbol = orv::icon(id),
                        .section = orv::section(id),
                        .order = int(id),
                        .makePane = std::move(makePane)};
}

bool SettingsPageRegistry::add(SettingsPage page)
{
    if (find(page.id)) {
        qCWarning(OrvLog::general, "The settings page %s registered twice; the first registration stays",
                  qUtf8Printable(toRaw(page.id)));
        return false;
    }
    m_pages.append(std::move(page));
    return true;
}

const SettingsPage *SettingsPageRegistry::find(SettingsPane id) const
{
    for (const SettingsPage &page : m_pages) {
        if (page.id == id)
            return &page;
    }
    return nullptr;
}

QList<const SettingsPage *> SettingsPageRegistry::pages() const
{
    QList<const SettingsPage *> result;
    for (const SettingsPage &page : m_pages)
        result.append(&page);
    // Stable, so pages with equal order keep their registration order: 3, 1, 3 becomes 1, the
    // first 3, the second 3.
    std::stable_sort(result.begin(), result.end(),
                     [](const SettingsPage *a, const SettingsPage *b) { return a->order < b->order; });
    return result;
}

QList<const SettingsPage *> SettingsPageRegistry::pages(SettingsPaneSection section) const
{
    QList<const SettingsPage *> result = pages();
    result.removeIf([section](const SettingsPage *page) { return page->section != section; });
    return result;
}

QWidget *settingsHostedScroll(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    content->setAutoFillBackground(true);
    QPalette p = content->palette();
    p.setColor(QPalette::Window, OrvTheme::bg());
    content->setPalette(p);
    // The scroll area takes ownership of the content.
    scroll->setWidget(content);
    return scroll;
}

} // namespace orv
