#pragma once

#include <QColor>
#include <QWidget>

// One video pane of the main window: a native X11 window that the camera library paints the
// live video into (its window id goes to KqLPRClient_StartRealPlay). While no video plays it
// shows its own colour: silver, or grey while it is the selected pane. The selected pane has a
// blue frame, which stays visible over the video. A click selects it.
class TVideoPane final : public QWidget
{
    Q_OBJECT
public:
    explicit TVideoPane(QWidget *parent = nullptr);
    static constexpr int FrameWidth = 3;
    static QColor FrameColour() { return QColor(0x1E, 0x78, 0xE6); }

    void SetSelected(bool selected);
    bool Selected() const { return m_selected; }
    // While playing, the library owns the window's pixels and Qt paints nothing over them.
    void SetPlaying(bool playing);
    bool Playing() const { return m_playing; }
    unsigned long WindowId();

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QPaintEngine *paintEngine() const override;

private:
    void PlaceEdges();

    QWidget *m_edges[4] = {};
    bool m_selected = false;
    bool m_playing = false;
};
