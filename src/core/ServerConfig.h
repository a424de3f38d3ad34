#pragma once

#include <QString>

namespace localdb {
class LocalDb;
}
namespace rpc {
class Connection;
}

// The server-configuration dialog's rule without the dialog: check what was
// typed, connect with it, and only when the server accepted the connection
// keep it in local.db table Server.

// What the operator typed: the connection type (0 IP, 1 domain name,
// 2 dynamic-address account), the address, the port as typed and the
// verification code.
struct ServerConfigInput {
    int conType = 0;
    QString address;
    QString portText;
    QString verifyCode;
};

// The input the dialog puts the focus on after a refusal.
enum class ServerConfigField { None, Address, Port };

struct ServerConfigOutcome {
    bool ok = false;       // connected and accepted (the values are stored unless message says otherwise)
    QString message;       // for ShowInfo; on success only when storing failed
    ServerConfigField focus = ServerConfigField::None;
};

inline constexpr int kMinPort = 1;
inline constexpr int kMaxPort = 65535;

QString EmptyAddressMessage();   // "请重新输入服务器IP/域名/解析号！"
QString BadPortMessage();        // "端口号应为整数！"
QString PortRangeMessage();      // a whole number outside 1..65535

// The checks made before any connection attempt. On success *port holds
// the port.
ServerConfigOutcome CheckServerConfigInput(const ServerConfigInput &input, int *port);

// Checks the input, puts it into Session() (ConType, ServerIP, Port,
// VerifyCode) and runs ConnectServer on the connection. When the server
// accepts, the row of Server is replaced with the values (the code stored
// protected) and Connected is true. When it does not, nothing is stored
// and the session's address and code return to what they were, so that a
// later reconnection does not go to an address that failed; the connection
// itself is left as the attempt left it.
ServerConfigOutcome ApplyServerConfig(const ServerConfigInput &input, rpc::Connection &connection,
                                      localdb::LocalDb &local);

// The address 点击试用 fills in: [Net] DemoServer of appDir/config.ini, ""
// when the installation names none.
QString DemoServerAddress(const QString &appDir);

// The port 点击试用 fills in.
inline constexpr int kDemoServerPort = 8026;
