#include "detect/detectlog.h"

Q_LOGGING_CATEGORY(lcDetect, "qtm830.detect", QtWarningMsg)
