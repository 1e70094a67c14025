#pragma once

#include <QCoreApplication>
#include <QString>

namespace ctl {

// qtm830ctl's messages, filed under one translation context.
inline QString Tr(const char* text) {
    return QCoreApplication::translate("qtm830ctl", text);
}

} // namespace ctl
