/*
 * Wraps SQLite's default VFS so that a test can count file operations and fail one chosen by
 * number. Each opened file is a File shim followed, in the same allocation, by the real VFS's
 * file. The shared io methods, built once, send every call through fails, which counts it under
 * the mutex, decides from the armed Plan and sets errno before the wrapper returns the matching
 * SQLite error code. A test arms a plan, runs engine work and then reads count, failed and kinds;
 * arming with record lists the kinds in the order they happened.
 */
#pragma once

// A SQLite VFS for tests that passes every file operation to the platform's own VFS and makes a
// chosen one fail, the way a full or failing disk would. Installed as the default VFS while it
// lives, so the engine under test runs unchanged. Only operations on the thread that created it
// are counted and failed: the engine's checkpoint thread goes on untouched, which keeps the
// numbering the same from run to run.

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QString>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace korvi::test {

class FaultVfs {
public:
    // The operations counted, in the order of this list's names.
    enum Kind {
        Open,
        Delete,
        Access,
        Read,
        Write,
        Truncate,
        Sync,
        FileSize,
        Lock,
        Unlock,
        CheckReservedLock,
        ShmMap,
        ShmLock,
        KindCount
    };
    static const char* kindName(int kind) {
        // The table is indexed by Kind, so its order must match the enum, and kindName takes only
        // values below KindCount.
        static const char* const names[KindCount] = {"open",
                                                     "delete",
                                                     "access",
                                                     "read",
                                                     "write",
                                                     "truncate",
                                                     "sync",
                                                     "size",
                                                     "lock",
                                                     "unlock",
                                                     "check-reserved-lock",
                                                     "shm-map",
                                                     "shm-lock"};
        return names[kind];
    }

    // When a failure comes and what it gives.
    struct Plan {
        long at = 0;            // the 1-based number of the failing operation; 0: none
        bool lasting = false;   // instead: every write, sync and truncate from `at` on fails
        bool diskFull = false;  // writes fail with SQLITE_FULL rather than SQLITE_IOERR_WRITE
        bool readOnly = false;  // files open read-only, as on a read-only disk
        bool kill = false;      // instead: the process is killed (SIGKILL) at operation `at`
    };

    FaultVfs() : owner_(std::this_thread::get_id()) {
        // A null name asks SQLite for the current default VFS, which every wrapper passes calls on
        // to.
        real_ = sqlite3_vfs_find(nullptr);
        std::memset(&vfs_, 0, sizeof vfs_);
        // Version 1 leaves the newer entries unset, so SQLite calls only the version-1 ones on
        // this VFS.
        vfs_.iVersion = 1;
        // SQLite allocates szOsFile bytes for each open file. The shim's File comes first and the
        // real VFS's file fills the rest, which xOpen reaches as shim + 1.
        vfs_.szOsFile = int(sizeof(File)) + real_->szOsFile;
        vfs_.mxPathname = real_->mxPathname;
        vfs_.zName = "korvi_fault_test";
        // pAppData is how the static callbacks find this object again through self.
        vfs_.pAppData = this;
        vfs_.xOpen = &FaultVfs::xOpen;
        vfs_.xDelete = &FaultVfs::xDelete;
        vfs_.xAccess = &FaultVfs::xAccess;
        // Path, loader, randomness, sleep and time calls pass straight through and are never
        // counted or failed.
        vfs_.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
            return self(v)->real_->xFullPathname(self(v)->real_, n, size, out);
        };
        vfs_.xDlOpen = [](sqlite3_vfs* v, const char* n) {
            return self(v)->real_->xDlOpen(self(v)->real_, n);
        };
        vfs_.xDlError = [](sqlite3_vfs* v, int n, char* out) {
            self(v)->real_->xDlError(self(v)->real_, n, out);
        };
        vfs_.xDlSym = [](sqlite3_vfs* v, void* h, const char* s) {
            return self(v)->real_->xDlSym(self(v)->real_, h, s);
        };
        vfs_.xDlClose = [](sqlite3_vfs* v, void* h) {
            self(v)->real_->xDlClose(self(v)->real_, h);
        };
        vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) {
            return self(v)->real_->xRandomness(self(v)->real_, n, out);
        };
        vfs_.xSleep = [](sqlite3_vfs* v, int us) {
            return self(v)->real_->xSleep(self(v)->real_, us);
        };
        vfs_.xCurrentTime = [](sqlite3_vfs* v, double* t) {
            return self(v)->real_->xCurrentTime(self(v)->real_, t);
        };
        vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) {
            return self(v)->real_->xGetLastError(self(v)->real_, n, out);
        };
        // The 1 makes this the default VFS, so connections opened without naming a VFS use it.
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Connections opened through it must be closed before destruction, since their files call back
    // into this object.
    ~FaultVfs() { sqlite3_vfs_unregister(&vfs_); }
    // Not copyable: SQLite holds pointers to vfs_ and methods_, which live inside this object.
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // Starts counting from zero under a new plan; with `record`, notes each operation's kind.
    void arm(Plan plan, bool record = false) {
        std::lock_guard lock(mutex_);
        // Resetting the counters under the mutex makes the numbers in a plan count from the
        // operation after this call.
        plan_ = plan;
        count_ = 0;
        failed_ = 0;
        recording_ = record;
        kinds_.clear();
    }
    // An empty plan has at = 0, so operations are still counted but none of them fail.
    void disarm() { arm(Plan{}); }

    long count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // How many operations were made to fail.
    long failed() const {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    std::vector<Kind> kinds() const {
        std::lock_guard lock(mutex_);
        // A copy, filled only while the plan was armed with record.
        return kinds_;
    }

private:
    struct File {
        // base must stay first so that SQLite's sqlite3_file pointer can be cast to File.
        sqlite3_file base;
        // Points just past this struct, into the same block SQLite allocated.
        sqlite3_file* real;
        FaultVfs* vfs;
    };

    static FaultVfs* self(sqlite3_vfs* v) { return static_cast<FaultVfs*>(v->pAppData); }
    static File* file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* real(sqlite3_file* f) { return file(f)->real; }

    // Counts one operation; true when it is to fail.
    bool fails(Kind kind) {
        if (std::this_thread::get_id() != owner_) return false;
        std::lock_guard lock(mutex_);
        ++count_;
        if (recording_) kinds_.push_back(kind);
        if (plan_.at == 0) return false;
        // With at = 5, a one-shot plan fails only the fifth counted operation, whatever its kind.
        // A lasting plan lets operations 1 to 4 through and then fails every write, sync and
        // truncate numbered 5 or higher, while reads and locks still pass.
        const bool fail = plan_.lasting ? count_ >= plan_.at &&
                                              (kind == Write || kind == Sync || kind == Truncate)
                                        : count_ == plan_.at;
        // The kill comes before any counter or errno changes, so the process ends inside the
        // chosen operation, as a crash would.
        if (fail && plan_.kill) ::kill(::getpid(), SIGKILL);
        if (fail) {
            ++failed_;
            // What the platform's call would have left for SQLite to report.
            errno = kind == Write && plan_.diskFull ? ENOSPC : EIO;
        }
        return fail;
    }
    bool readOnly() {
        std::lock_guard lock(mutex_);
        return plan_.readOnly;
    }
    int writeError() {
        std::lock_guard lock(mutex_);
        // The code xWrite returns when it is made to fail, matching the errno set in fails.
        return plan_.diskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    }

    static int xOpen(sqlite3_vfs* v, const char* name, sqlite3_file* f, int flags, int* outFlags) {
        FaultVfs* s = self(v);
        File* shim = file(f);
        // Clearing pMethods first means an open that fails before the real open leaves SQLite no
        // methods to call xClose through.
        shim->base.pMethods = nullptr;
        shim->vfs = s;
        shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
        // A failed open counts as one Open and returns before the real file is touched.
        if (s->fails(Open)) return SQLITE_CANTOPEN;
        if (s->readOnly() && (flags & SQLITE_OPEN_READWRITE)) {
            // As on a read-only disk: an existing file opens for reading only, a new one cannot
            // be made.
            int exists = 0;
            // The existence check goes to the real VFS directly, so it is not counted.
            if (name) s->real_->xAccess(s->real_, name, SQLITE_ACCESS_EXISTS, &exists);
            if (!exists && (flags & SQLITE_OPEN_CREATE)) {
                errno = EROFS;
                return SQLITE_CANTOPEN;
            }
            // An existing file is opened for reading only, and outFlags from the real open then
            // report it as read-only.
            flags &= ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            flags |= SQLITE_OPEN_READONLY;
        }
        const int rc = s->real_->xOpen(s->real_, name, shim->real, flags, outFlags);
        // The shim gets methods only when the real open set them, so a file that did not open is
        // not closed through the shim.
        if (shim->real->pMethods) {
            // The table is shared by all files and takes the io-methods version of the first file
            // opened.
            s->chooseMethods(shim->real->pMethods);
            shim->base.pMethods = &s->methods_;
        }
        return rc;
    }
    static int xDelete(sqlite3_vfs* v, const char* name, int syncDir) {
        if (self(v)->fails(Delete)) return SQLITE_IOERR_DELETE;
        return self(v)->real_->xDelete(self(v)->real_, name, syncDir);
    }
    static int xAccess(sqlite3_vfs* v, const char* name, int flags, int* out) {
        if (self(v)->fails(Access)) return SQLITE_IOERR_ACCESS;
        return self(v)->real_->xAccess(self(v)->real_, name, flags, out);
    }

    // The io methods mirror the real file's version; set up once from the first file opened.
    void chooseMethods(const sqlite3_io_methods* r) {
        std::call_once(methodsOnce_, [&] {
            std::memset(&methods_, 0, sizeof methods_);
            methods_.iVersion = r->iVersion;
            methods_.xClose = [](sqlite3_file* f) {
                sqlite3_file* r = real(f);
                const int rc = r->pMethods->xClose(r);
                // Cleared after the real close so that the shim counts as closed.
                f->pMethods = nullptr;
                return rc;
            };
            methods_.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
                if (file(f)->vfs->fails(Read)) return SQLITE_IOERR_READ;
                return real(f)->pMethods->xRead(real(f), b, n, o);
            };
            methods_.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                if (file(f)->vfs->fails(Write)) return file(f)->vfs->writeError();
                return real(f)->pMethods->xWrite(real(f), b, n, o);
            };
            methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                if (file(f)->vfs->fails(Truncate)) return SQLITE_IOERR_TRUNCATE;
                return real(f)->pMethods->xTruncate(real(f), size);
            };
            methods_.xSync = [](sqlite3_file* f, int flags) {
                if (file(f)->vfs->fails(Sync)) return SQLITE_IOERR_FSYNC;
                return real(f)->pMethods->xSync(real(f), flags);
            };
            methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                if (file(f)->vfs->fails(FileSize)) return SQLITE_IOERR_FSTAT;
                return real(f)->pMethods->xFileSize(real(f), size);
            };
            methods_.xLock = [](sqlite3_file* f, int level) {
                if (file(f)->vfs->fails(Lock)) return SQLITE_IOERR_LOCK;
                return real(f)->pMethods->xLock(real(f), level);
            };
            methods_.xUnlock = [](sqlite3_file* f, int level) {
                if (file(f)->vfs->fails(Unlock)) return SQLITE_IOERR_UNLOCK;
                return real(f)->pMethods->xUnlock(real(f), level);
            };
            methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                if (file(f)->vfs->fails(CheckReservedLock)) return SQLITE_IOERR_CHECKRESERVEDLOCK;
                return real(f)->pMethods->xCheckReservedLock(real(f), out);
            };
            // File controls, sector size and device characteristics pass through uncounted.
            methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return real(f)->pMethods->xFileControl(real(f), op, arg);
            };
            methods_.xSectorSize = [](sqlite3_file* f) {
                return real(f)->pMethods->xSectorSize(real(f));
            };
            methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
                return real(f)->pMethods->xDeviceCharacteristics(real(f));
            };
            // Shared-memory entries exist only from version 2 on: map and lock are counted and can
            // fail, while barrier and unmap pass through.
            if (r->iVersion >= 2) {
                methods_.xShmMap = [](sqlite3_file* f, int page, int size, int extend,
                                      void volatile** out) {
                    if (file(f)->vfs->fails(ShmMap)) return SQLITE_IOERR_SHMMAP;
                    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
                };
                methods_.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                    if (file(f)->vfs->fails(ShmLock)) return SQLITE_IOERR_SHMLOCK;
                    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
                };
                methods_.xShmBarrier = [](sqlite3_file* f) {
                    real(f)->pMethods->xShmBarrier(real(f));
                };
                methods_.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
                    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
                };
            }
            if (r->iVersion >= 3) {
                // Memory-mapped fetch and unfetch from version 3 on pass through uncounted.
                methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
                    return real(f)->pMethods->xFetch(real(f), o, n, out);
                };
                methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
                    return real(f)->pMethods->xUnfetch(real(f), o, p);
                };
            }
        });
    }

    sqlite3_vfs* real_ = nullptr;
    // Registered with SQLite by address, so it must not move while registered.
    sqlite3_vfs vfs_;
    // One io-methods table serves every wrapped file.
    sqlite3_io_methods methods_;
    std::once_flag methodsOnce_;
    const std::thread::id owner_;
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    Plan plan_;
    // Operations counted on the owning thread since the last arm.
    long count_ = 0;
    long failed_ = 0;
    bool recording_ = false;
    std::vector<Kind> kinds_;
};

}  // namespace korvi::test
