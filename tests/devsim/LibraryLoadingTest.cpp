/*
 * Checks how CDevAccessLibrary loads libdevaccess.so from a given folder. Four cases leave it
 * unloaded with a telling LoadError: a missing file, a file that is not a shared object, a real
 * library without the expected entry points, and a relative folder. The built library loads and
 * initialises. ExpectUnusable calls all eight operations on an unloaded library and expects each
 * one to return 0.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "engine/DevAccessLibrary.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

namespace {

// A library that cannot serve counts as a failed DA_InitializeW, and nothing else
// it is asked does harm.
void ExpectUnusable(CDevAccessLibrary& lib, const std::string& errorPart) {
  EXPECT_FALSE(lib.Loaded());
  EXPECT_NE(lib.LoadError().find(errorPart), std::string::npos) << lib.LoadError();
  EXPECT_EQ(lib.DA_InitializeW(DA_InitBlock{{0, 0, 0, 30, 30, 0}}, 1, u"/tmp/", 0, 0), 0);
  uint32_t count = 0;
  int32_t a = 0, b = 0, c = 0;
  uint8_t buffer[8] = {};
  int32_t size = 8;
  EXPECT_EQ(lib.DA_ScanDevice(&count, &a, &b), 0);
  EXPECT_EQ(lib.DA_GetDeviceInfo(&a, &b, &c, 1), 0);
  EXPECT_EQ(lib.DA_SetFirmwareW(u"/etc/hostname", 0), 0);
  EXPECT_EQ(lib.DA_DownloadBoot(0), 0);
  EXPECT_EQ(lib.DA_WriteProvisioningData(ITEM_SN, buffer, 2, 0), 0);
  EXPECT_EQ(lib.DA_ReadProvisioningData(ITEM_SN, buffer, &size, 0), 0);
  EXPECT_EQ(lib.DA_ResetDevice(0), 0);
}

TEST(LibraryLoading, MissingLibrary) {
  TempDir empty;
  CDevAccessLibrary lib(empty.WidePath());
  ExpectUnusable(lib, "libdevaccess.so");
}

TEST(LibraryLoading, FileThatIsNoLibrary) {
  TempDir dir;
  dir.Write("libdevaccess.so", "this is not a shared object\n");
  CDevAccessLibrary lib(dir.WidePath());
  ExpectUnusable(lib, "libdevaccess.so");
}

TEST(LibraryLoading, LibraryLackingTheOperations) {
  Dl_info libm{};
  // dladdr names the shared object that holds cos; the cast picks the double overload so its
  // address can be taken.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &libm), 0);
  TempDir dir;
  // The symlink gives the folder a libdevaccess.so that loads but exports none of the operations.
  std::filesystem::create_symlink(libm.dli_fname, dir.File("libdevaccess.so"));
  CDevAccessLibrary lib(dir.WidePath());
  ExpectUnusable(lib, "lacks DA_InitializeW, DA_ScanDevice");
}

TEST(LibraryLoading, RelativeFolderIsRefusedRatherThanSearched) {
  // Even from inside the folder that holds the real library.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(testpaths::BinDir());
  CDevAccessLibrary lib(u"./");
  // The working directory is put back straight after the constructor, before any check can end the
  // test.
  std::filesystem::current_path(before);
  ExpectUnusable(lib, "not an absolute path");
}

TEST(LibraryLoading, BuiltLibraryOffersAllEightOperations) {
  TempDir bus;
  // DEVSIM_BUS_DIR points at a fresh folder and is set before initialising.
  setenv("DEVSIM_BUS_DIR", bus.Path().c_str(), 1);
  CDevAccessLibrary lib(text::FromUtf8(testpaths::BinDir() + "/"));
  ASSERT_TRUE(lib.Loaded()) << lib.LoadError();
  EXPECT_TRUE(lib.LoadError().empty());
  // Here a nonzero return is success, unlike the 0 that ExpectUnusable requires.
  EXPECT_NE(lib.DA_InitializeW(DA_InitBlock{{0, 0, 0, 30, 30, 0}}, 1, u"/tmp/", 0, 0), 0);
}

TEST(LibraryLoading, UnusableBusFolderFailsInitialize) {
  TempDir dir;
  dir.Write("file", "x");
  // The path lies under a regular file, so it can never become a folder. The library still loads,
  // but initialise fails, and so does a later scan.
  setenv("DEVSIM_BUS_DIR", dir.File("file/bus").c_str(), 1);
  CDevAccessLibrary lib(text::FromUtf8(testpaths::BinDir()));
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(lib.DA_InitializeW(DA_InitBlock{}, 1, u"/tmp/", 0, 0), 0);
  uint32_t count = 5;
  int32_t msc = 0, adb = 0;
  EXPECT_EQ(lib.DA_ScanDevice(&count, &msc, &adb), 0);
}

}  // namespace
