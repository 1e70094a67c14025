// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/output.h"

#include "codec/codec.h"

namespace ctl {

void Put(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

QString HexText(const ByteArray& bytes) {
    return QString::fromStdString(GetHEXString(bytes));
}

} // namespace ctl
