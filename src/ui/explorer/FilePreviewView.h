#pragma once
// A compact preview of one file: a picture fitted into 320 × 240 with its pixel size
// and byte size, the first page of a PDF fitted into 240 × 320, or the file's icon with
// its name. Pictures and pages are decoded off the GUI thread; a newer file replaces a
// preview still being made. GUI thread.
#include <QImage>
#include <QSize>
#include <QWidget>

class QLabel;

namespace orv {

class FilePreviewView : public QWidget {
    Q_OBJECT
public:
    FilePreviewView(const QString &path, const QString &lowerExtension, QWidget *parent = nullptr);
    ~FilePreviewView() override;

    void setFile(const QString &path, const QString &lowerExtension);
    QString path() const { return m_path; }
    // The texts shown under the picture (tests).
    QString nameText() const;
    QString infoText() const;
    bool isShowingPicture() const { return m_showsPicture; }

    struct Rendered {
        QImage picture;
        QSize pixelSize; // of the file's picture (images)
        qint64 bytes = 0;
    };
    // Blocking; any thread.
    static Rendered render(const QString &path, const QString &lowerExtension);

Q_SIGNALS:
    void rendered();

private:
    QSize pictureBox() const;
    void showIcon();
    void apply(const Rendered &result);

    QString m_path;
    QString m_extension;
    quint64 m_generation = 0;
    bool m_showsPicture = false;
    QLabel *m_picture = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_info = nullptr;
};

} // namespace orv
