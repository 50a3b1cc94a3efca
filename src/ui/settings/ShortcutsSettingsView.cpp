/*
 * Places a recorder, preset with the stored combination, above the shortcuts guide, and on each
 * recorded change writes both settings before it updates the "dropDown" hot key.
 */
#include "ui/settings/ShortcutsSettingsView.h"

#include "app/HotKeyManager.h"
#include "config/ConfigStore.h"
#include "config/IntegrationSettings.h"
#include "platform/LocalizedStrings.h"
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ShortcutRecorderView.h"
#include "ui/settings/ShortcutsGuideView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orv {

ShortcutsSettingsView::ShortcutsSettingsView(ConfigStore &config, HotKeyManager *hotKeys, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shortcutsSettings"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(28);

    auto *hotKey = new SettingsSection(QStringLiteral("Global Hotkey"), QStringLiteral("command"), QString(), this);
    m_recorder = new ShortcutRecorderView(config.get(Settings::hotKeyCode), config.get(Settings::hotKeyModifiers),
                                          hotKey);
    hotKey->content()->addLayout(SettingsStyle::labelledRow(localized("Atalho atual"), m_recorder, hotKey));
    // `config` is captured by reference, so it must outlive this view, and so must the hot key
    // manager if one is given. Code and modifiers are stored together because they form one
    // combination. With a null manager the combination is only stored, and nothing is registered
    // from here.
    connect(m_recorder, &ShortcutRecorderView::changed, this, [&config, hotKeys](qint64 keyCode, qint64 modifiers) {
        config.set(Settings::hotKeyCode, keyCode);
        config.set(Settings::hotKeyModifiers, modifiers);
        if (hotKeys)
            hotKeys->update(QStringLiteral("dropDown"), keyCode, modifiers);
    });
    page->addWidget(hotKey);
    page->addWidget(new ShortcutsGuideView(this));
}

} // namespace orv

#include "moc_ShortcutsSettingsView.cpp"
