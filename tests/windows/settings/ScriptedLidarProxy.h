#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices/LidarProxy.h"
#include "devices/device_records.h"

// A sensor's proxy whose operations answer from a script and write a call log: each setting
// operation returns results[name] (1 unless scripted), the work mode answers workModeAnswer,
// and GetInfo returns info. duringCall runs inside every logged operation, as the local event
// loop of a real blocking call would run other events. GUI thread.
class ScriptedLidarProxy : public LidarProxy {
public:
    explicit ScriptedLidarProxy(const QString& code, int deviceType, bool behindHub = false)
        : LidarProxy(code)
    {
        SetDeviceType(deviceType);
        SetBehindHub(behindHub);
    }

    int MsgUpdateRawDataHandle() override { return StoreRawDataCount(-1); }
    LidarInfo GetInfo() override { return info; }

    int SetIpConfig(const IpConfig& config) override
    {
        ipConfigs.push_back(config);
        return Call("SetIpConfig", config.mode);
    }
    int Reboot() override { return Call("Reboot", 0); }
    int SetCoordinateSystem(int system) override { return Call("SetCoordinateSystem", system); }
    int SetWorkMode(int mode, int& result) override
    {
        result = workModeAnswer;
        return Call("SetWorkMode", mode);
    }
    int SetReturnMode(int mode) override { return Call("SetReturnMode", mode); }
    int SetFan(bool on) override { return Call("SetFan", on ? 1 : 0); }
    int SetRainFogSuppression(bool on) override
    {
        return Call("SetRainFogSuppression", on ? 1 : 0);
    }
    int SetImuRate(int rate) override { return Call("SetImuRate", rate); }
    int SetHighSensitivity(int value) override { return Call("SetHighSensitivity", value); }
    int SetScanPattern(int value) override { return Call("SetScanPattern", value); }

    struct Logged {
        std::string name;
        int value;
    };
    LidarInfo info;
    std::map<std::string, int> results;
    int workModeAnswer = 0;
    std::vector<Logged> calls;
    std::vector<IpConfig> ipConfigs;
    std::function<void()> duringCall;

private:
    int Call(const char* name, int value)
    {
        calls.push_back({name, value});
        auto it = results.find(name);
        const int result = it != results.end() ? it->second : 1;
        if (duringCall) {
            // The proxy itself may go inside; nothing of it is touched afterwards.
            std::function<void()> hook = duringCall;
            hook();
        }
        return result;
    }
};
