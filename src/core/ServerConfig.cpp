/*
 * Checks a typed server address, connects with it and stores it once the connection is accepted.
 * Session() carries the values to ConnectServer, so they are put there before the attempt and
 * taken back if it fails. The outcome names the field to correct when the input itself was at
 * fault.
 */
#include "ServerConfig.h"

#include "ConnectServer.h"
#include "LocalSettings.h"
#include "SessionState.h"
#include "WholeNumber.h"
#include "platform/localdb/LocalDb.h"
#include "platform/secret/Secret.h"
#include "platform/system/ClientSettings.h"

#include <QDir>

QString EmptyAddressMessage() { return QStringLiteral("请重新输入服务器IP/域名/解析号！"); }

QString BadPortMessage() { return QStringLiteral("端口号应为整数！"); }

QString PortRangeMessage() { return QStringLiteral("端口号应为1～65535之间的整数！"); }

// Stops at the first fault: address, then number, then range. "80a" gets the whole-number message,
// "70000" the range message. On a refusal *port is left untouched.
ServerConfigOutcome CheckServerConfigInput(const ServerConfigInput &input, int *port)
{
    if (input.address.isEmpty())
        return {false, EmptyAddressMessage(), ServerConfigField::Address};
    int value = 0;
    // Trimmed first, so " 8026 " counts as 8026.
    if (!ParseWholeNumber(input.portText.trimmed(), &value))
        return {false, BadPortMessage(), ServerConfigField::Port};
    // A port outside the TCP range can never connect; say so instead of
    // letting the transport fail with a misleading connection message.
    if (value < kMinPort || value > kMaxPort)
        return {false, PortRangeMessage(), ServerConfigField::Port};
    // The pointer may be null when a caller wants only the check.
    if (port)
        *port = value;
    return {true, QString(), ServerConfigField::None};
}

ServerConfigOutcome ApplyServerConfig(const ServerConfigInput &input, rpc::Connection &connection,
                                      localdb::LocalDb &local)
{
    int port = 0;
    ServerConfigOutcome checked = CheckServerConfigInput(input, &port);
    if (!checked.ok)
        return checked;

    SessionState &s = Session();
    // Copies of the four values about to be overwritten, kept for the way back after a failed
    // attempt.
    const int oldConType = s.ConType;
    const QString oldServerIP = s.ServerIP;
    const int oldPort = s.Port;
    const QString oldVerifyCode = s.VerifyCode;

    // ConnectServer is handed only the connection and no address, so the new values have to be in
    // the session before it is called. The type and the verification code go in as given, without
    // a check.
    s.ConType = input.conType;
    s.ServerIP = input.address;
    s.Port = port;
    s.VerifyCode = input.verifyCode;

    const ConnectResult connected = ConnectServer(connection);
    if (!connected.ok) {
        s.ConType = oldConType;
        s.ServerIP = oldServerIP;
        s.Port = oldPort;
        s.VerifyCode = oldVerifyCode;
        // The input passed its checks, so no field gets the focus; the text is the one
        // ConnectServer gave.
        return {false, connected.message, ServerConfigField::None};
    }

    try {
        // The session still holds the accepted values here, and they are what gets written.
        WriteServerSettings(local, s);
    } catch (const localdb::LocalDbError &e) {
        // The connection works; only the next start will not find it.
        return {true,
                QStringLiteral("服务器已连接，但配置未能保存：\r\n%1").arg(QString::fromUtf8(e.what())),
                ServerConfigField::None};
    } catch (const secret::SecretError &e) {
        return {true,
                QStringLiteral("服务器已连接，但配置未能保存：\r\n%1").arg(QString::fromUtf8(e.what())),
                ServerConfigField::None};
    }
    s.Connected = true;
    return {true, QString(), ServerConfigField::None};
}

QString DemoServerAddress(const QString &appDir)
{
    return sys::ClientSettings(appDir).demoServer();
}
