#pragma once

// The serial ports a search tries: the system's own (QSerialPortInfo) and
// then the device paths named in QUARN_SERIAL_PORTS (":"-separated). Linux
// lists neither pseudo-terminals nor network-bridged ports, so that variable
// is how such ports, and the simulated cameras, are reached.

#include <QStringList>

namespace Platform {

// Device paths, system ports first, each once.
QStringList availableSerialPorts();

// Replaces the system's own list (QSerialPortInfo) with `source`; null puts
// it back. Tests use it so that a machine's real ports stay out of a search
// of simulated cameras.
void setSystemSerialPortSource(QStringList (*source)());

} // namespace Platform
