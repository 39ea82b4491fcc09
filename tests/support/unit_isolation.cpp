// Linked into unit_tests only: every unit test starts from the state the
// program had at its start, so the whole program passes run as one process
// as well as one test per process. Restored after each test: the session
// record, the capability table and every capability's value storage, the
// vertical resolution, the transfer DIB and its row bookkeeping, the trace
// (closed) and the temporary path and trace variable (tests point TMP, TEMP
// and QLTWAIN_TRACE elsewhere).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "caps/cap_table.h"
#include "caps/image_values.h"
#include "config/settings_store.h"
#include "core/source_context.h"
#include "core/trace.h"
#include "xfer/transfer_dib.h"

namespace {

// One block of capability value storage and the bytes it held at the start.
struct StorageCopy {
    void* storage;
    std::vector<BYTE> bytes;
};

const char* const restoredVariables[] = {"TMP", "TEMP", traceVariable};

class UnitIsolation : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        initialContext = sourceContext;
        memcpy(initialTable, capabilityTable, sizeof(capabilityTable));
        initialYResolution = GetCurrentYResolution();
        SaveCapabilityStorage();
        for (const char* name : restoredVariables)
            initialEnvironment.push_back(ReadVariable(name));
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        EndTransfer();   // a DIB left held is freed and the row walk cleared
        StopTrace();
        sourceContext = initialContext;
        memcpy(capabilityTable, initialTable, sizeof(capabilityTable));
        SetCurrentYResolution(initialYResolution);
        for (const StorageCopy& copy : storage)
            memcpy(copy.storage, copy.bytes.data(), copy.bytes.size());
        for (size_t i = 0; i < initialEnvironment.size(); ++i)
            SetEnvironmentVariableA(restoredVariables[i], initialEnvironment[i].empty()
                                                                ? nullptr
                                                                : initialEnvironment[i].c_str());
    }

    // The value storage is reached through the records the table is built
    // from; the table is put back as it was afterwards.
    void SaveCapabilityStorage()
    {
        TW_INT32 scannerType = sourceContext.scannerType;
        sourceContext.scannerType = fullScannerType;
        BuildCaps();
        for (const CapabilityRecord& record : capabilityTable) {
            size_t itemSize = ItemSize(record.itemType);
            Save(record.allowedValues, record.allowedCount * itemSize);
            Save(record.defaultValues, record.defaultCount * itemSize);
            Save(record.currentValues, record.currentCount * itemSize);
        }
        memcpy(capabilityTable, initialTable, sizeof(capabilityTable));
        sourceContext.scannerType = scannerType;
    }

    void Save(void* values, size_t size)
    {
        if (values == nullptr || size == 0)
            return;
        const BYTE* bytes = static_cast<const BYTE*>(values);
        storage.push_back({values, std::vector<BYTE>(bytes, bytes + size)});
    }

    // Empty when the variable is not set (or too long to keep).
    static std::string ReadVariable(const char* name)
    {
        char value[MAX_PATH * 2] = "";
        DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
        return length < sizeof(value) ? std::string(value, length) : std::string();
    }

    SourceContext initialContext = {};
    CapabilityRecord initialTable[capabilityTableSize] = {};
    float initialYResolution = 0.0f;
    std::vector<StorageCopy> storage;
    std::vector<std::string> initialEnvironment;
};

// Registered before main runs; gtest owns and deletes the listener.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new UnitIsolation);
    return true;
}();

} // namespace
