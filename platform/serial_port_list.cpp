#include "platform/serial_port_list.h"

#include <QSerialPortInfo>
#include <QtGlobal>

namespace Platform {

QStringList availableSerialPorts()
{
    QStringList ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        const QString path = info.systemLocation();
        if (!path.isEmpty() && !ports.contains(path))
            ports.append(path);
    }
    const QString extra = qEnvironmentVariable("QUARN_SERIAL_PORTS");
    for (const QString& path : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty() && !ports.contains(trimmed))
            ports.append(trimmed);
    }
    return ports;
}

} // namespace Platform
