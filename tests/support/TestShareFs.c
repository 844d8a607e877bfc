/* A network share you can slow down and kill, for the tests and the bench
 * under Wine: a FUSE passthrough of a folder whose top-level folders are
 * shares (Wine serves \\srv\NAME from $WINEPREFIX/dosdevices/unc/srv/NAME,
 * linked to the mount point).
 *
 *   ssio-test-share BACKING CONTROL MOUNTPOINT [fuse options]
 *
 * Each share NAME is steered by the file CONTROL/NAME, read again whenever
 * it changes (write it elsewhere and rename it into place):
 *   (missing or empty)  answers at once
 *   delay MS            every operation under NAME waits MS milliseconds
 *   dead                every operation under NAME blocks until the file
 *                       says otherwise
 *   hung SUB            every operation below NAME/SUB blocks so (an
 *                       offline folder on a share that answers: the folder
 *                       itself is seen, its content is not; a lookup that
 *                       blocks holds its folder, so a blocked lookup in the
 *                       share's root would hold the whole share)
 * and its operations are counted in CONTROL/NAME.counts, rewritten (renamed
 * into place) within a few milliseconds of a change:
 *   total N             operations that reached the share
 *   blocked B           operations waiting in "dead" now
 *   N PATH              per path under the share
 * Operations on the mount's root itself are neither delayed nor counted.
 * It stays in the foreground until the mount point is unmounted. The kernel
 * caches no entry, attribute or missing name, so every operation reaches
 * the share and a dead share answers nothing from a cache. */
#define FUSE_USE_VERSION 312
#define _GNU_SOURCE

#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#define MAX_SHARES 256
#define MAX_NAME 128
#define MAX_PATHS 4096

struct path_count {
  char *path;
  unsigned long count;
};

struct share {
  char name[MAX_NAME];
  /* The control file as last read. */
  struct timespec mtime;
  off_t size;
  ino_t ino;
  int present;
  unsigned delay_ms;
  int dead;
  char hung[PATH_MAX];  /* "/NAME/SUB", or empty */
  /* Counts. */
  unsigned long total;
  unsigned long blocked;
  struct path_count paths[MAX_PATHS];
  size_t path_count;
  int dirty;
};

static char g_backing[PATH_MAX];
static char g_control[PATH_MAX];
static struct share g_shares[MAX_SHARES];
static size_t g_share_count;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

/* The share a FUSE path lies in: its first component, or NULL for the root. */
static struct share *share_of(const char *path) {
  const char *name = path[0] == '/' ? path + 1 : path;
  size_t length = strcspn(name, "/");
  if (length == 0 || length >= MAX_NAME) return NULL;
  for (size_t i = 0; i < g_share_count; ++i)
    if (strlen(g_shares[i].name) == length && memcmp(g_shares[i].name, name, length) == 0) return &g_shares[i];
  if (g_share_count == MAX_SHARES) return NULL;
  struct share *share = &g_shares[g_share_count++];
  memset(share, 0, sizeof *share);
  memcpy(share->name, name, length);
  share->name[length] = '\0';
  return share;
}

/* Reads CONTROL/NAME again when it changed. Called with g_lock held. */
static void refresh_control(struct share *share) {
  char file[PATH_MAX + MAX_NAME + 2];
  snprintf(file, sizeof file, "%s/%s", g_control, share->name);
  struct stat st;
  if (stat(file, &st) != 0) {
    share->present = 0;
    share->delay_ms = 0;
    share->dead = 0;
    share->hung[0] = '\0';
    return;
  }
  if (share->present && st.st_ino == share->ino && st.st_size == share->size &&
      st.st_mtim.tv_sec == share->mtime.tv_sec && st.st_mtim.tv_nsec == share->mtime.tv_nsec)
    return;
  char text[PATH_MAX] = "";
  FILE *f = fopen(file, "r");
  if (f != NULL) {
    size_t got = fread(text, 1, sizeof text - 1, f);
    text[got] = '\0';
    fclose(f);
  }
  share->present = 1;
  share->ino = st.st_ino;
  share->size = st.st_size;
  share->mtime = st.st_mtim;
  share->dead = strncmp(text, "dead", 4) == 0;
  share->hung[0] = '\0';
  if (strncmp(text, "hung ", 5) == 0) {
    char *sub = text + 5;
    sub[strcspn(sub, "\r\n")] = '\0';
    snprintf(share->hung, sizeof share->hung, "/%.127s/%.3900s", share->name, sub);
  }
  share->delay_ms = 0;
  if (strncmp(text, "delay", 5) == 0) share->delay_ms = (unsigned)strtoul(text + 5, NULL, 10);
}

static void count_path(struct share *share, const char *path) {
  share->total++;
  share->dirty = 1;
  for (size_t i = 0; i < share->path_count; ++i) {
    if (strcmp(share->paths[i].path, path) == 0) {
      share->paths[i].count++;
      return;
    }
  }
  if (share->path_count == MAX_PATHS) return;
  char *copy = strdup(path);
  if (copy == NULL) return;
  share->paths[share->path_count].path = copy;
  share->paths[share->path_count].count = 1;
  share->path_count++;
}

/* Whether path lies below share's hung folder. */
static int in_hung(const struct share *share, const char *path) {
  size_t length = strlen(share->hung);
  if (length == 0 || strncmp(path, share->hung, length) != 0) return 0;
  return path[length] == '/';
}

static void sleep_ms(unsigned ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

/* Every operation passes here first: counted, then delayed or blocked as
 * its share's control file says. */
static void arrive(const char *path) {
  pthread_mutex_lock(&g_lock);
  struct share *share = share_of(path);
  if (share == NULL) {
    pthread_mutex_unlock(&g_lock);
    return;
  }
  count_path(share, path);
  refresh_control(share);
  if (share->dead || in_hung(share, path)) {
    share->blocked++;
    share->dirty = 1;
    while (share->dead || in_hung(share, path)) {
      pthread_mutex_unlock(&g_lock);
      sleep_ms(2);
      pthread_mutex_lock(&g_lock);
      refresh_control(share);
    }
    share->blocked--;
    share->dirty = 1;
  }
  unsigned delay = share->delay_ms;
  pthread_mutex_unlock(&g_lock);
  if (delay > 0) sleep_ms(delay);
}

/* Rewrites the counts files that changed, every few milliseconds. */
static void *count_writer(void *unused) {
  (void)unused;
  for (;;) {
    sleep_ms(5);
    pthread_mutex_lock(&g_lock);
    for (size_t i = 0; i < g_share_count; ++i) {
      struct share *share = &g_shares[i];
      if (!share->dirty) continue;
      share->dirty = 0;
      char file[PATH_MAX + 2 * MAX_NAME], temp[PATH_MAX + 2 * MAX_NAME];
      snprintf(file, sizeof file, "%s/%.127s.counts", g_control, share->name);
      snprintf(temp, sizeof temp, "%s/.%.127s.counts.new", g_control, share->name);
      FILE *f = fopen(temp, "w");
      if (f == NULL) continue;
      fprintf(f, "total %lu\nblocked %lu\n", share->total, share->blocked);
      for (size_t p = 0; p < share->path_count; ++p) fprintf(f, "%lu %s\n", share->paths[p].count, share->paths[p].path);
      fclose(f);
      rename(temp, file);
    }
    pthread_mutex_unlock(&g_lock);
  }
  return NULL;
}

static void backing_path(char *out, size_t size, const char *path) { snprintf(out, size, "%s%s", g_backing, path); }

#define BACKING(name, path)  \
  char name[PATH_MAX * 2];   \
  arrive(path);              \
  backing_path(name, sizeof name, path)

static int result(int r) { return r < 0 ? -errno : r; }

/* By path even for an open handle: a folder's handle holds a DIR *, not a
 * descriptor. */
static int fs_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
  (void)fi;
  BACKING(real, path);
  return result(lstat(real, st));
}

static int fs_access(const char *path, int mask) {
  BACKING(real, path);
  return result(access(real, mask));
}

static int fs_readlink(const char *path, char *buf, size_t size) {
  BACKING(real, path);
  ssize_t n = readlink(real, buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

static int fs_opendir(const char *path, struct fuse_file_info *fi) {
  BACKING(real, path);
  DIR *dir = opendir(real);
  if (dir == NULL) return -errno;
  fi->fh = (uint64_t)(uintptr_t)dir;
  return 0;
}

static int fs_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
                      enum fuse_readdir_flags flags) {
  (void)flags;
  arrive(path);
  DIR *dir = (DIR *)(uintptr_t)fi->fh;
  if (offset == 0) rewinddir(dir);
  else seekdir(dir, offset);
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    struct stat st;
    memset(&st, 0, sizeof st);
    st.st_ino = entry->d_ino;
    st.st_mode = (mode_t)DTTOIF(entry->d_type);
    if (fill(buf, entry->d_name, &st, telldir(dir), 0)) break;
  }
  return 0;
}

static int fs_releasedir(const char *path, struct fuse_file_info *fi) {
  arrive(path);
  closedir((DIR *)(uintptr_t)fi->fh);
  return 0;
}

static int fs_mknod(const char *path, mode_t mode, dev_t rdev) {
  BACKING(real, path);
  return result(mknod(real, mode, rdev));
}

static int fs_mkdir(const char *path, mode_t mode) {
  BACKING(real, path);
  return result(mkdir(real, mode));
}

static int fs_unlink(const char *path) {
  BACKING(real, path);
  return result(unlink(real));
}

static int fs_rmdir(const char *path) {
  BACKING(real, path);
  return result(rmdir(real));
}

static int fs_symlink(const char *from, const char *to) {
  BACKING(real, to);
  return result(symlink(from, real));
}

static int fs_rename(const char *from, const char *to, unsigned int flags) {
  if (flags != 0) return -EINVAL;
  BACKING(realFrom, from);
  char realTo[PATH_MAX * 2];
  backing_path(realTo, sizeof realTo, to);
  return result(rename(realFrom, realTo));
}

static int fs_link(const char *from, const char *to) {
  BACKING(realFrom, from);
  char realTo[PATH_MAX * 2];
  backing_path(realTo, sizeof realTo, to);
  return result(link(realFrom, realTo));
}

static int fs_chmod(const char *path, mode_t mode, struct fuse_file_info *fi) {
  (void)fi;
  BACKING(real, path);
  return result(chmod(real, mode));
}

static int fs_chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi) {
  (void)fi;
  BACKING(real, path);
  return result(lchown(real, uid, gid));
}

static int fs_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
  if (fi != NULL) {
    arrive(path);
    return result(ftruncate((int)fi->fh, size));
  }
  BACKING(real, path);
  return result(truncate(real, size));
}

static int fs_utimens(const char *path, const struct timespec ts[2], struct fuse_file_info *fi) {
  (void)fi;
  BACKING(real, path);
  return result(utimensat(AT_FDCWD, real, ts, AT_SYMLINK_NOFOLLOW));
}

static int fs_create(const char *path, mode_t mode, struct fuse_file_info *fi) {
  BACKING(real, path);
  int fd = open(real, fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int fs_open(const char *path, struct fuse_file_info *fi) {
  BACKING(real, path);
  int fd = open(real, fi->flags);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int fs_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
  arrive(path);
  ssize_t n = pread((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int fs_write(const char *path, const char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
  arrive(path);
  ssize_t n = pwrite((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int fs_statfs(const char *path, struct statvfs *st) {
  BACKING(real, path);
  return result(statvfs(real, st));
}

static int fs_flush(const char *path, struct fuse_file_info *fi) {
  (void)fi;
  arrive(path);
  return 0;
}

static int fs_release(const char *path, struct fuse_file_info *fi) {
  arrive(path);
  close((int)fi->fh);
  return 0;
}

static int fs_fsync(const char *path, int datasync, struct fuse_file_info *fi) {
  arrive(path);
  return result(datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static int fs_setxattr(const char *path, const char *name, const char *value, size_t size, int flags) {
  BACKING(real, path);
  return result(lsetxattr(real, name, value, size, flags));
}

static int fs_getxattr(const char *path, const char *name, char *value, size_t size) {
  BACKING(real, path);
  ssize_t n = lgetxattr(real, name, value, size);
  return n < 0 ? -errno : (int)n;
}

static int fs_listxattr(const char *path, char *list, size_t size) {
  BACKING(real, path);
  ssize_t n = llistxattr(real, list, size);
  return n < 0 ? -errno : (int)n;
}

static int fs_removexattr(const char *path, const char *name) {
  BACKING(real, path);
  return result(lremovexattr(real, name));
}

static void *fs_init(struct fuse_conn_info *conn, struct fuse_config *cfg) {
  (void)conn;
  /* Paths in every call, and nothing answered from the kernel's caches. */
  cfg->use_ino = 1;
  cfg->nullpath_ok = 0;
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  pthread_t writer;
  if (pthread_create(&writer, NULL, count_writer, NULL) == 0) pthread_detach(writer);
  return NULL;
}

static const struct fuse_operations kOperations = {
    .init = fs_init,
    .getattr = fs_getattr,
    .access = fs_access,
    .readlink = fs_readlink,
    .opendir = fs_opendir,
    .readdir = fs_readdir,
    .releasedir = fs_releasedir,
    .mknod = fs_mknod,
    .mkdir = fs_mkdir,
    .symlink = fs_symlink,
    .unlink = fs_unlink,
    .rmdir = fs_rmdir,
    .rename = fs_rename,
    .link = fs_link,
    .chmod = fs_chmod,
    .chown = fs_chown,
    .truncate = fs_truncate,
    .utimens = fs_utimens,
    .create = fs_create,
    .open = fs_open,
    .read = fs_read,
    .write = fs_write,
    .statfs = fs_statfs,
    .flush = fs_flush,
    .release = fs_release,
    .fsync = fs_fsync,
    .setxattr = fs_setxattr,
    .getxattr = fs_getxattr,
    .listxattr = fs_listxattr,
    .removexattr = fs_removexattr,
};

int main(int argc, char *argv[]) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s BACKING CONTROL MOUNTPOINT [fuse options]\n", argv[0]);
    return 2;
  }
  if (realpath(argv[1], g_backing) == NULL || realpath(argv[2], g_control) == NULL) {
    fprintf(stderr, "%s: %s or %s: %s\n", argv[0], argv[1], argv[2], strerror(errno));
    return 2;
  }
  struct fuse_args args = FUSE_ARGS_INIT(0, NULL);
  fuse_opt_add_arg(&args, argv[0]);
  for (int i = 4; i < argc; ++i) fuse_opt_add_arg(&args, argv[i]);
  struct fuse *fuse = fuse_new(&args, &kOperations, sizeof kOperations, NULL);
  if (fuse == NULL) return 1;
  if (fuse_mount(fuse, argv[3]) != 0) {
    fuse_destroy(fuse);
    return 1;
  }
  struct fuse_session *session = fuse_get_session(fuse);
  fuse_set_signal_handlers(session);
  /* Blocked operations each hold a thread: enough of them that shares of
   * other tests go on answering while one is dead. */
  struct fuse_loop_config *config = fuse_loop_cfg_create();
  fuse_loop_cfg_set_max_threads(config, 256);
  fuse_loop_cfg_set_idle_threads(config, 16);
  int status = fuse_loop_mt(fuse, config);
  fuse_loop_cfg_destroy(config);
  fuse_remove_signal_handlers(session);
  fuse_unmount(fuse);
  fuse_destroy(fuse);
  fuse_opt_free_args(&args);
  return status == 0 ? 0 : 1;
}
