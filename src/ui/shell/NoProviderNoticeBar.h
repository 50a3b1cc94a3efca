#pragma once
// The strip under the tab strip that says no AI provider is usable, and the card its
// "Detalhes" popup holds. Both only read the availability service and ask it to check
// again; the host decides when the bar shows (shouldShow) and what opening the
// settings does. GUI thread.
#include <QFrame>
#include <QWidget>

#include <functional>

class QToolButton;

namespace orv {

class ConfigStore;
class ProviderAvailability;

// The card: header, the three providers with their state, the two actions. Renders
// nothing until the first refresh has found no provider.
class NoProviderBannerView final : public QFrame {
    Q_OBJECT
public:
    NoProviderBannerView(ProviderAvailability &availability, ConfigStore &config, std::function<void()> onOpenSettings,
                         QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    ProviderAvailability &m_availability;
    ConfigStore &m_config;
    std::function<void()> m_onOpenSettings;
};

class NoProviderNoticeBar final : public QWidget {
    Q_OBJECT
public:
    // The bar shows once the first refresh is done, none is usable and it was not dismissed.
    static bool shouldShow(const ProviderAvailability &availability, bool dismissed);

    NoProviderNoticeBar(ProviderAvailability &availability, ConfigStore &config, std::function<void()> onOpenSettings,
                        std::function<void()> onDismiss, QWidget *parent = nullptr);

    bool showsDetails() const;
    QWidget *detailsPopup() const { return m_popup; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showDetails();
    void closeDetails();

    ProviderAvailability &m_availability;
    ConfigStore &m_config;
    std::function<void()> m_onOpenSettings;
    QToolButton *m_details = nullptr;
    QFrame *m_popup = nullptr;
};

} // namespace orv
