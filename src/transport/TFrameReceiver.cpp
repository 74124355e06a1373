/*
 * Registers TDeviceFrame with Qt's meta-type system for queued signals.
 */
#include "transport/TFrameReceiver.h"

TFrameReceiver::TFrameReceiver(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<TDeviceFrame>();
}
