// Which file system the store works on.

#include "store/filesystem.h"

namespace {

FileSystem* g_files = nullptr;

}  // namespace

FileSystem& Files() { return g_files != nullptr ? *g_files : PlatformFiles(); }

UsingFileSystem::UsingFileSystem(FileSystem& files) : previous_(g_files) {
  g_files = &files;
}

UsingFileSystem::~UsingFileSystem() { g_files = previous_; }
