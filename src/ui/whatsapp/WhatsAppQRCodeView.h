#pragma once
// The pairing card of one WhatsApp account: the QR code the bridge made for it (a PNG
// data URL), where to find the scanner on the phone, and "Cancelar". It keeps no state
// and calls no service: the owner hands it the data URL, the account's label and what
// cancelling does, and may hand it new ones at any time. A data URL that is no image
// shows a spinner in the code's place. GUI thread.
#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace orv {

class WhatsAppQRCodeView final : public QWidget {
    Q_OBJECT
public:
    WhatsAppQRCodeView(const QString &dataURL, const QString &label, std::function<void()> onCancel,
                       QWidget *parent = nullptr);
    ~WhatsAppQRCodeView() override;

    void setContent(const QString &dataURL, const QString &label);

    // The image of a data URL: the Base64 text after its last comma (the whole text
    // when it has none), decoded strictly; null when that is no image.
    static QImage imageFromDataUrl(const QString &dataURL);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class CodeImage;
    CodeImage *m_code = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_connecting = nullptr;
    QPushButton *m_cancel = nullptr;
    std::function<void()> m_onCancel;
};

} // namespace orv
