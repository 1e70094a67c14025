// Must not compile: the codec layer is plain C++ and sees no Qt.
#include <QString>
