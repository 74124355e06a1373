#pragma once

#include "camdemo/TSerialRecvBuffer.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFormSerialControl;
}
class TCallbackRelay;

// "485控制": a pass-through console on one of the camera's RS-485 ports. Received bytes are
// copied (at most the count the library gives, cut to 256) by the library's callback and
// posted to this console; closing the console stops its channel.
class TFormSerialControl final : public QDialog
{
    Q_OBJECT
public:
    TFormSerialControl(int device, QWidget *parent = nullptr);
    ~TFormSerialControl() override;

    void Received(const QByteArray &bytes);
    int SerialHandle() const { return m_serial; }

private:
    void Start();
    void Stop();
    void Send();
    void StopChannel();
    // "通道已打开: " + port or "通道未打开" beside the buttons.
    void ShowChannelState();
    void ShowBuffer();

    std::unique_ptr<Ui::TFormSerialControl> ui;
    int m_device;
    int m_serial = 0;
    TCallbackRelay *m_relay = nullptr;
    class QLabel *m_state = nullptr;
    QString m_openPort;
    TSerialRecvBuffer m_buffer;
};
