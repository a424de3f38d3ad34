#pragma once

// A file layer over SQLite's own that writes a commit's log frames in one
// call. SQLite writes each frame of the write-ahead log in two calls (its
// header, then its page), so a save that touches a dozen pages paid two
// dozen system calls at its commit; here the frames of a transaction gather
// in memory as they are written, in file order, and go to the file in one
// write as soon as the commit frame is complete. That write is still within
// SQLite's own call, so a failure fails the commit as it would have, and no
// other connection can see the commit before its frames are on the file:
// the log's index, which makes them visible, is updated after that call.
// Frames of a transaction too big for the cache go out once they fill a
// bound, or when anything reads, syncs or sizes the log. The database file
// and everything else pass through untouched.
namespace walgather {

// The name to open a connection with (sqlite3_open_v2's last argument);
// registered on first use, never the process's default.
const char *vfsName();

}   // namespace walgather
