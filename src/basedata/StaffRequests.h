#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

struct WriteOutcome;

// A staff member as the staff editor shows him (aa_staff).
struct StaffValues {
    QString number;   // tablecode; empty on a new member: the server numbers him
    QString name;
    QString namecode;
    QString department;        // departmentname
    QString type;              // roles joined by "/"; 管理员 in it makes an administrator
    bool pcLogin = true;       // loginflag
    bool mobileLogin = true;   // loginflag_mobile
    bool operator==(const StaffValues &) const = default;
};

// A login flag as the list keeps it: integer text, non-zero meaning on, so
// the list's "-1" and the editor's "1" both read as on.
bool StaffFlagIsOn(const QString &text);

// The rights a save changes, as codes of the rights matrix in its order.
struct StaffRightChanges {
    QStringList granted;   // now ticked, to insert
    QStringList revoked;   // no longer ticked, to delete
};

// The SET list of the changed fields, in the order tablecode, name,
// namecode, departmentname, type, loginflag, loginflag_mobile (flags as -1
// or 0); empty when nothing changed. Texts are compared untrimmed except
// the number, which the editor trims before it gets here.
QString StaffSetList(const StaffValues &loaded, const StaffValues &now);

// The eleven arrays of AA_MutliTB for a new member with these rights (every
// right ticked on the form, also when the form showed another member
// before): JSON nulls stand in the positions a new member leaves empty.
QJsonArray NewStaffArrays(const StaffValues &member, const QStringList &rights, int operatorId);
// The eleven arrays for a change of member staffId: the changed fields and
// the rights ticked or cleared since loading. Only rights changed gives an
// empty SET list and "0" in position 1 of array 0.
QJsonArray ModifiedStaffArrays(int staffId, const StaffValues &loaded, const StaffValues &now,
                               const StaffRightChanges &rights, int operatorId);

// Whether another member than staffId is an administrator: the WHERE of the
// read the list and the editor make before they remove or demote one.
QString OtherAdministratorsWhere(int staffId);
// The member's rights: the WHERE of the read of xt_authoritydetail.
QString StaffRightsWhere(int staffId);

// XT_LoginPWD that empties the password of member staffId, sent by the
// operator logged in.
QJsonArray ResetStaffPasswordRequest(int staffId, int operatorId, const QString &operatorName);

// Over the session's proxy: AA_MutliTB with the eleven arrays -> [message, staffid, number].
WriteOutcome SaveStaffMember(const QJsonArray &arrays);
// XT_LoginPWD -> [message].
WriteOutcome ResetStaffPassword(const QJsonArray &request);
// The read of OtherAdministratorsWhere: true when one exists; false also
// when the read failed, for nobody may be left without an administrator on
// a guess.
bool OtherAdministratorExists(int staffId);
