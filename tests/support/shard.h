// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A long test program runs as several CTest tests side by side, each with a
// share of its test functions: QTM830_TEST_SHARD=k/n runs every n-th function
// from the k-th, each with all its rows. Without it, the program runs them all.
#include <QApplication>
#include <QMetaMethod>
#include <QTest>

inline QStringList ShardArguments(const QObject& tests, QStringList arguments) {
    const QByteArray shard = qgetenv("QTM830_TEST_SHARD");
    if (shard.isEmpty())
        return arguments;
    const QList<QByteArray> parts = shard.split('/');
    const int k = parts.size() == 2 ? parts[0].toInt() : 0;
    const int n = parts.size() == 2 ? parts[1].toInt() : 0;
    if (n < 1 || k < 1 || k > n)
        qFatal("QTM830_TEST_SHARD=%s is not k/n", shard.constData());
    static const QList<QByteArray> fixtures{"initTestCase", "cleanupTestCase", "init", "cleanup"};
    const QMetaObject* meta = tests.metaObject();
    int index = 0;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QByteArray name = method.name();
        if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private ||
            method.parameterCount() != 0 || fixtures.contains(name) || name.endsWith("_data"))
            continue;
        if (index++ % n == k - 1)
            arguments << QString::fromLatin1(name);
    }
    return arguments;
}

// QTEST_MAIN, with the functions of this program's share.
#define QTM830_TEST_MAIN_SHARDED(TestObject)                                                       \
    int main(int argc, char* argv[]) {                                                             \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, ShardArguments(tc, QCoreApplication::arguments()));               \
    }
