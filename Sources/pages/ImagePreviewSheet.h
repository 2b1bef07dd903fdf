#pragma once

#include "EntryImageLoader.h"

#include <QDialog>
#include <QSizeF>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;

// One stored image in a fixed 760 x 620 sheet: fitted to the area at 100 %,
// zoomed from 50 % to 400 % in steps of 10 %, scrolled when larger. The file
// is looked at again at every zoom change, so a replaced or deleted file
// shows its new state; an unreadable one shows "图片无法读取". The sheet keeps
// one picture, decoded in the background at the size the largest zoom draws
// (never above the file's own), with its halvings; every zoom draws from it,
// so a zoom step decodes nothing. It lives only as long as the sheet.
class ImagePreviewSheet : public QDialog
{
    Q_OBJECT
public:
    // `read` supplies the file's bytes (the store's guarded read).
    ImagePreviewSheet(const QString &path, EntryImageLoader::ReadFile read, QWidget *parent = nullptr);
    ~ImagePreviewSheet() override;

    // The whole-number percentage of a zoom factor, cut toward zero ("230%" for 2.3).
    static QString percentText(double zoom);
    // The image's drawn size for an area, its own size and a zoom (1-point floors).
    static QSizeF imageDrawSize(const QSizeF &area, const QSizeF &imageSize, double zoom);
    static constexpr double minimumZoom = 0.5;
    static constexpr double maximumZoom = 4.0;

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // The image area is shown, not "图片无法读取" (its picture may still be on its way).
    bool showsImage() const;
    // The decoded picture is in and drawn.
    bool showsPicture() const;
    QSizeF drawnImageSize() const;
    // The decoded picture's own size, and what it holds with its halvings.
    QSize pictureSize() const;
    qint64 pictureBytes() const;
    int fileReads() const { return m_loader->reads(); }

    QLabel *percentLabel() const { return m_percent; }
    QSlider *zoomSlider() const { return m_slider; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *resetButton() const { return m_reset; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void evaluate();
    void showUnreadable();

    QString m_path;
    std::unique_ptr<EntryImageLoader> m_loader;
    double m_zoom = 1.0;
    // The picture: largest first, then each half the size of the one before.
    QList<QImage> m_levels;
    QString m_pictureKey;   // file stamp and decoded box of m_levels
    QString m_requestedKey; // the decode on its way, if any
    QString m_undecodable;  // the file stamp whose pixels did not decode
    QLabel *m_percent;
    QPushButton *m_done;
    QStackedWidget *m_area;
    QScrollArea *m_scroll;
    class Canvas;
    Canvas *m_canvas;
    QSlider *m_slider;
    QPushButton *m_reset;
};
