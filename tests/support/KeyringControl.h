#pragma once

#include <QString>

// Control of the test session's Secret Service (the unlocked keyring the test
// script starts), for tests that must see a locked collection.
namespace tovarine::test {

/// A service name no earlier run has used, so runs never see each other's items.
QString uniqueKeyringService();

/// Locks the default collection; false and `error` when that fails.
bool lockDefaultKeyring(QString* error);

/// Unlocks the default collection again, without a prompt, with the password the
/// test script gave the keyring (TOVARINE_TEST_KEYRING_PASSWORD).
bool unlockDefaultKeyring(QString* error);

} // namespace tovarine::test
