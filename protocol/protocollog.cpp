#include "protocol/protocollog.h"

Q_LOGGING_CATEGORY(lcProtocol, "qtm830.protocol", QtWarningMsg)
