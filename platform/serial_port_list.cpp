/*
 * Builds the list a search tries: the system's ports, or a test's replacement installed through
 * setSystemSerialPortSource(), followed by the QUARN_SERIAL_PORTS entries. Empty and repeated
 * paths are dropped, and the order in which paths are first seen is kept. The source pointer is
 * atomic, so it can be swapped while another thread builds the list.
 */
#include "platform/serial_port_list.h"

#include <QSerialPortInfo>
#include <QtGlobal>

#include <atomic>

namespace Platform {

namespace {

QStringList systemSerialPorts()
{
    QStringList ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        ports.append(info.systemLocation());
    return ports;
}

std::atomic<QStringList (*)()> systemSource{nullptr};

} // namespace

void setSystemSerialPortSource(QStringList (*source)())
{
    systemSource = source;
}

QStringList availableSerialPorts()
{
    QStringList ports;
    const auto source = systemSource.load();
    for (const QString& path : source ? source() : systemSerialPorts()) {
        if (!path.isEmpty() && !ports.contains(path))
            ports.append(path);
    }
    const QString extra = qEnvironmentVariable("QUARN_SERIAL_PORTS");
    // Example: system "/dev/ttyS0" with variable "/dev/ttyS0: /dev/pts/3" gives "/dev/ttyS0",
    // "/dev/pts/3". Only the variable's entries are trimmed.
    for (const QString& path : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty() && !ports.contains(trimmed))
            ports.append(trimmed);
    }
    return ports;
}

} // namespace Platform
