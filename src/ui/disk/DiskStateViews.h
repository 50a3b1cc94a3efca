#pragma once
// The disk tab's state views: the idle placeholder, the full scanning and error views,
// the scanning overlay and the inline error banner laid over a shown result, and the
// status banner above the status bar. Each shows what the tab gives it and runs the
// tab's operations from its buttons; none holds state of its own. GUI thread.
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace orv {

class DiskAnalyzerView;
class ElidedLabel;
struct DiskScanProgress;

class DiskIdlePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit DiskIdlePlaceholder(DiskAnalyzerView &tab, QWidget *parent = nullptr);
    QPushButton *scanButton() const { return m_scan; }

private:
    QPushButton *m_scan = nullptr;
};

class DiskScanningView : public QWidget {
    Q_OBJECT
public:
    explicit DiskScanningView(DiskAnalyzerView &tab, QWidget *parent = nullptr);
    void setProgress(const DiskScanProgress &progress);
    QString itemsText() const;
    QString bytesText() const;
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_items = nullptr;
    QLabel *m_bytes = nullptr;
    ElidedLabel *m_path = nullptr;
    QPushButton *m_cancel = nullptr;
};

class DiskErrorView : public QWidget {
    Q_OBJECT
public:
    explicit DiskErrorView(DiskAnalyzerView &tab, QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;
    QPushButton *retryButton() const { return m_retry; }

private:
    QLabel *m_message = nullptr;
    QPushButton *m_retry = nullptr;
};

// The dimmed cover with its "Reanalisando…" card.
class DiskScanningOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DiskScanningOverlay(DiskAnalyzerView &tab, QWidget *parent = nullptr);
    void setProgress(const DiskScanProgress &progress);
    QString progressText() const;
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
};

class DiskInlineErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit DiskInlineErrorBanner(DiskAnalyzerView &tab, QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;
    QPushButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_message = nullptr;
    QPushButton *m_retry = nullptr;
};

class DiskStatusBanner : public QWidget {
    Q_OBJECT
public:
    explicit DiskStatusBanner(DiskAnalyzerView &tab, QWidget *parent = nullptr);
    void setStatus(const QString &text);
    QString text() const;
    bool isError() const { return m_isError; }
    QPushButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_close = nullptr;
    bool m_isError = false;
};

} // namespace orv
