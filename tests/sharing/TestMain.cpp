// The sharing tests share one QCoreApplication, so the account-changed notices (queued to its thread)
// can be counted. A test never talks to the user's own keyring: without the Secret Service test's own
// bus, no session bus is known.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMIVALE_SECRET_SERVICE_CHILD")) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
