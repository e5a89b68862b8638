// The implementation calls behind the os module.
#pragma once

#include "py/obj.h"

// A new heap text: path made absolute against the current directory, with
// "." and ".." components resolved (".." never climbs above "/").
const char *common_hal_os_path_abspath(const char *path);
void common_hal_os_chdir(const char *path);
ol_obj_t common_hal_os_getcwd();
ol_obj_t common_hal_os_getenv(const char *key, ol_obj_t default_val);
ol_obj_t common_hal_os_listdir(const char *path);
void common_hal_os_mkdir(const char *path);
void common_hal_os_remove(const char *path);
void common_hal_os_rename(const char *old_path, const char *new_path);
void common_hal_os_rmdir(const char *path);
ol_obj_t common_hal_os_stat(const char *path);
ol_obj_t common_hal_os_statvfs(const char *path);
void common_hal_os_utime(const char *path, ol_obj_t times);
void common_hal_os_sync();
// False when the random source failed.
bool common_hal_os_urandom(uint8_t *buffer, uint32_t length);
