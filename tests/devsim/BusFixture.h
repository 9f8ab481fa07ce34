#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bus/BusControl.h"
#include "engine/DevAccessLibrary.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"
#include "text/TextCodec.h"

// The built libdevaccess.so on a bus of its own in a temporary folder, with a bus
// control beside it to set the scene as the devsim command would.
class BusFixture : public ::testing::Test {
 public:
  struct Scan {
    int32_t Result;
    uint32_t Count;
    int32_t Msc;
    int32_t Adb;
  };
  struct Read {
    int32_t Result;
    int32_t Count;
    std::vector<uint8_t> Buffer;
  };

  BusFixture() : control_(devsim::CBusStore(busDir_.Path())) {
    setenv("DEVSIM_BUS_DIR", busDir_.Path().c_str(), 1);
    loader_.Write("loader.bin", std::string(4096, '\x5a'));
  }

  void SetUp() override {
    ASSERT_TRUE(lib_.Loaded()) << lib_.LoadError();
    ASSERT_NE(lib_.DA_InitializeW(DA_InitBlock{{0, 0, 0, 30, 30, 0}}, 1, u"/tmp/", 0, 0), 0);
  }

  Scan ScanBus() {
    Scan scan{};
    scan.Result = lib_.DA_ScanDevice(&scan.Count, &scan.Msc, &scan.Adb);
    return scan;
  }

  int32_t MaskromInfo() {
    int32_t info1 = -1, maskrom = -1, info3 = -1;
    lib_.DA_GetDeviceInfo(&info1, &maskrom, &info3, 1);
    return maskrom;
  }

  int32_t SetLoader(const std::string& path) { return lib_.DA_SetFirmwareW(text::FromUtf8(path).c_str(), 0); }

  int32_t Write(int32_t item, const std::vector<uint8_t>& bytes) {
    return lib_.DA_WriteProvisioningData(item, bytes.data(), static_cast<int32_t>(bytes.size()), 0);
  }

  // The buffer is larger than the capacity offered, so a write past it shows.
  Read ReadBack(int32_t item, int32_t capacity) {
    Read read{0, capacity, std::vector<uint8_t>(static_cast<size_t>(capacity) + 64, 0xEE)};
    read.Result = lib_.DA_ReadProvisioningData(item, read.Buffer.data(), &read.Count, 0);
    return read;
  }

  std::vector<uint8_t> Bytes(const Read& read) const {
    return {read.Buffer.begin(), read.Buffer.begin() + std::min(read.Count, static_cast<int32_t>(read.Buffer.size()))};
  }

  // One device, already running its loader.
  int AttachLoaderDevice() {
    auto device = control_.Attach(devsim::DeviceMode::Loader);
    EXPECT_TRUE(device) << control_.Error();
    return device ? device->Id : 0;
  }

  TempDir busDir_;
  TempDir loader_;
  CDevAccessLibrary lib_{text::FromUtf8(testpaths::BinDir())};
  devsim::CBusControl control_;
};

const std::vector<uint8_t> kMac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
