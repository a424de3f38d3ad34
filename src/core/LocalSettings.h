#pragma once

#include "platform/localdb/LocalDb.h"

#include <QString>

struct SessionState;

// The client's settings kept in local.db: the server address with its
// verification code (table Server) and the remembered login password (table
// RemberPWD). Both secrets are stored protected for the current user; a
// plain value left by an older installation is still read, and the next
// write stores it protected.

inline constexpr const char *kDefaultServerIP = "127.0.0.1";
inline constexpr int kDefaultServerPort = 8026;

// ServerIP, Port, ConType and VerifyCode from the first row of Server, or
// 127.0.0.1, 8026, 0 and "" when the table is empty. A verification code
// that cannot be opened (another user's key) reads as "", so the server
// refuses it and the operator enters it again.
void ReadServerSettings(const localdb::LocalDb &local, SessionState &session);

// Replaces the one row of Server with the session's address and code.
void WriteServerSettings(localdb::LocalDb &local, const SessionState &session);

// The remembered password, "" when none is stored or it cannot be opened.
QString ReadRememberedPassword(const localdb::LocalDb &local);

// Replaces the one row of RemberPWD; "" forgets the password.
void WriteRememberedPassword(localdb::LocalDb &local, const QString &password);
