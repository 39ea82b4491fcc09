// Every triplet the source dispatches, in every state from closed to
// transferring, with no data, with zero-filled data and with a valid
// record: the host survives each; a failure leaves the state as it was and
// a condition code that DAT_STATUS reports once.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/source_context.h"
#include "core/triplet.h"
#include "support/engine_fixture.h"
#include "support/message_box_watcher.h"

namespace {

// A message and a data argument type that nothing serves.
const TW_UINT16 unservedMessage = 0x7FFF;
const TW_UINT16 unlistedDat = 0x7FFF;

// Every message of the TWAIN types the source is built on, and one no
// handler serves.
const TW_UINT16 allMessages[] = {
    MSG_NULL, MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_GETFIRST, MSG_GETNEXT, MSG_SET,
    MSG_RESET, MSG_QUERYSUPPORT, MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK, MSG_OPENDSM,
    MSG_CLOSEDSM, MSG_OPENDS, MSG_CLOSEDS, MSG_USERSELECT, MSG_DISABLEDS, MSG_ENABLEDS,
    MSG_ENABLEDSUIONLY, MSG_PROCESSEVENT, MSG_ENDXFER, unservedMessage,
};

const TW_INT32 allStates[] = {StateClosed, StateOpen, StateEnabled, StateXferReady,
                              StateTransferring};

enum class DataKind { Null, ZeroFilled, Valid };
const DataKind allDataKinds[] = {DataKind::Null, DataKind::ZeroFilled, DataKind::Valid};

const char* DataKindName(DataKind kind)
{
    switch (kind) {
    case DataKind::Null:
        return "null";
    case DataKind::ZeroFilled:
        return "zero-filled";
    default:
        return "valid";
    }
}

// The data groups and the tables the source dispatches them by; a group
// with no table is refused whole.
struct GroupRow {
    TW_UINT32 DG;
    const DispatchEntry* table;
};
const GroupRow groups[] = {
    {DG_CONTROL, controlDispatchTable},
    {DG_IMAGE, imageDispatchTable},
    {DG_AUDIO, nullptr},
};

struct Triplet {
    TW_UINT32 DG;
    TW_UINT16 DAT;
    TW_UINT16 MSG;
};

std::string TripletName(const Triplet& triplet)
{
    char name[64];
    snprintf(name, sizeof(name), "DG 0x%lx DAT 0x%04x MSG 0x%04x",
             static_cast<unsigned long>(triplet.DG), triplet.DAT, triplet.MSG);
    return name;
}

// Every DAT of every table, and one DAT no table lists, each with every
// message; DAT_EVENT, which the entry serves before any table, too.
std::vector<Triplet> AllTriplets()
{
    std::vector<Triplet> triplets;
    for (const GroupRow& group : groups) {
        std::vector<TW_UINT16> dats;
        if (group.DG == DG_CONTROL)
            dats.push_back(DAT_EVENT);
        for (const DispatchEntry* entry = group.table; entry && entry->handler; ++entry)
            dats.push_back(entry->DAT);
        dats.push_back(unlistedDat);
        for (TW_UINT16 DAT : dats) {
            for (TW_UINT16 MSG : allMessages)
                triplets.push_back({group.DG, DAT, MSG});
        }
    }
    return triplets;
}

// Room for the largest record any triplet takes.
const size_t dataBlockSize = 4096;
const TW_UINT32 stripBufferSize = 512;   // a few rows of the job's pages
const TW_UINT16 grayLevels = 256;

// What the valid records point to.
struct CallData {
    alignas(8) BYTE block[dataBlockSize];
    TW_IDENTITY sourceIdentity;
    TW_ENTRYPOINT managerEntry;
    MSG message;
    BYTE strip[stripBufferSize];
    TW_HANDLE ownContainer;   // the valid capability's, freed after the call
};

typedef void (*ValidFiller)(CallData* data);

template <typename Record> Record* BlockAs(CallData* data)
{
    static_assert(sizeof(Record) <= dataBlockSize, "record larger than the block");
    return reinterpret_cast<Record*>(data->block);
}

void FillCapability(CallData* data)
{
    TW_CAPABILITY* capability = BlockAs<TW_CAPABILITY>(data);
    capability->Cap = CAP_XFERCOUNT;
    capability->ConType = TWON_ONEVALUE;
    data->ownContainer = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TW_ONEVALUE));
    TW_ONEVALUE* value = static_cast<TW_ONEVALUE*>(GlobalLock(data->ownContainer));
    value->ItemType = TWTY_INT16;
    value->Item = static_cast<TW_UINT32>(-1);   // all the application can take
    GlobalUnlock(data->ownContainer);
    capability->hContainer = data->ownContainer;
}

void FillIdentity(CallData* data)
{
    *BlockAs<TW_IDENTITY>(data) = data->sourceIdentity;
}

void FillEvent(CallData* data)
{
    TW_EVENT* event = BlockAs<TW_EVENT>(data);
    event->pEvent = &data->message;
    event->TWMessage = MSG_NULL;
}

void FillPendingXfers(CallData* data)
{
    BlockAs<TW_PENDINGXFERS>(data)->Count = 1;
}

void FillSetupMemXfer(CallData* data)
{
    TW_SETUPMEMXFER* setup = BlockAs<TW_SETUPMEMXFER>(data);
    setup->MinBufSize = stripBufferSize;
    setup->MaxBufSize = stripBufferSize;
    setup->Preferred = stripBufferSize;
}

void FillUserInterface(CallData* data)
{
    TW_USERINTERFACE* userInterface = BlockAs<TW_USERINTERFACE>(data);
    userInterface->ShowUI = FALSE;
    userInterface->ModalUI = FALSE;
    userInterface->hParent = nullptr;
}

void FillXferGroup(CallData* data)
{
    *BlockAs<TW_UINT32>(data) = DG_IMAGE;
}

void FillEntryPoint(CallData* data)
{
    *BlockAs<TW_ENTRYPOINT>(data) = data->managerEntry;
}

void FillStatus(CallData* data)
{
    TW_STATUS* status = BlockAs<TW_STATUS>(data);
    status->ConditionCode = TWCC_SUCCESS;
    status->Reserved = 0;
}

void FillImageInfo(CallData* data)
{
    TW_IMAGEINFO* info = BlockAs<TW_IMAGEINFO>(data);
    info->PixelType = TWPT_RGB;
    info->ImageWidth = 1;
    info->ImageLength = 1;
}

void FillImageLayout(CallData* data)
{
    TW_IMAGELAYOUT* layout = BlockAs<TW_IMAGELAYOUT>(data);
    layout->Frame.Right.Whole = 1;
    layout->Frame.Bottom.Whole = 1;
    layout->DocumentNumber = 1;
    layout->PageNumber = 1;
    layout->FrameNumber = 1;
}

void FillMemXfer(CallData* data)
{
    TW_IMAGEMEMXFER* xfer = BlockAs<TW_IMAGEMEMXFER>(data);
    xfer->Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    xfer->Memory.Length = stripBufferSize;
    xfer->Memory.TheMem = data->strip;
}

void FillNativeXfer(CallData* data)
{
    *BlockAs<TW_HANDLE>(data) = nullptr;
}

void FillPalette(CallData* data)
{
    TW_PALETTE8* palette = BlockAs<TW_PALETTE8>(data);
    palette->NumColors = 2;
    palette->PaletteType = TWPA_RGB;
    palette->Colors[1] = {1, 255, 255, 255};
}

// A response of one entry per level of 8-bit samples, the identity curve.
void FillResponse(CallData* data)
{
    static_assert(grayLevels * sizeof(TW_ELEMENT8) <= dataBlockSize, "response too large");
    TW_ELEMENT8* entries = reinterpret_cast<TW_ELEMENT8*>(data->block);
    for (TW_UINT16 level = 0; level < grayLevels; ++level) {
        TW_UINT8 value = static_cast<TW_UINT8>(level);
        entries[level] = {value, value, value, value};
    }
}

void FillCieColor(CallData* data)
{
    TW_CIECOLOR* cie = BlockAs<TW_CIECOLOR>(data);
    cie->ColorSpace = TWPT_RGB;
    cie->VersionNumber = 1;
}

void FillJpegCompression(CallData* data)
{
    TW_JPEGCOMPRESSION* jpeg = BlockAs<TW_JPEGCOMPRESSION>(data);
    jpeg->ColorSpace = TWPT_RGB;
    jpeg->SubSampling = 0x10001000;
    jpeg->NumComponents = 3;
    jpeg->RestartFrequency = 0;
}

// A valid record for every DAT a table lists (a new DAT fails the test
// until it has one here), and the event record of MSG_PROCESSEVENT.
struct ValidRecordRow {
    TW_UINT32 DG;
    TW_UINT16 DAT;
    ValidFiller fill;
};
const ValidRecordRow validRecords[] = {
    {DG_CONTROL, DAT_CAPABILITY, FillCapability},
    {DG_CONTROL, DAT_EVENT, FillEvent},
    {DG_CONTROL, DAT_IDENTITY, FillIdentity},
    {DG_CONTROL, DAT_PENDINGXFERS, FillPendingXfers},
    {DG_CONTROL, DAT_SETUPMEMXFER, FillSetupMemXfer},
    {DG_CONTROL, DAT_STATUS, FillStatus},
    {DG_CONTROL, DAT_USERINTERFACE, FillUserInterface},
    {DG_CONTROL, DAT_XFERGROUP, FillXferGroup},
    {DG_CONTROL, DAT_ENTRYPOINT, FillEntryPoint},
    {DG_IMAGE, DAT_IMAGEINFO, FillImageInfo},
    {DG_IMAGE, DAT_IMAGELAYOUT, FillImageLayout},
    {DG_IMAGE, DAT_IMAGEMEMXFER, FillMemXfer},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, FillNativeXfer},
    {DG_IMAGE, DAT_PALETTE8, FillPalette},
    {DG_IMAGE, DAT_GRAYRESPONSE, FillResponse},
    {DG_IMAGE, DAT_RGBRESPONSE, FillResponse},
    {DG_IMAGE, DAT_CIECOLOR, FillCieColor},
    {DG_IMAGE, DAT_JPEGCOMPRESSION, FillJpegCompression},
};

const ValidRecordRow* FindValidRecord(TW_UINT32 DG, TW_UINT16 DAT)
{
    for (const ValidRecordRow& row : validRecords) {
        if (row.DG == DG && row.DAT == DAT)
            return &row;
    }
    return nullptr;
}

// What each state answers to four probes that change nothing: MSG_ENABLEDS
// and DAT_ENTRYPOINT without data (refused by the state, or by the missing
// data where the state admits them), and whether DAT_SETUPMEMXFER and
// DAT_IMAGEINFO are served.
struct StateSignature {
    TW_INT32 state;
    TW_UINT16 enableCode;
    TW_UINT16 entryPointCode;
    bool setupServed;
    bool imageInfoServed;
};
const StateSignature stateSignatures[] = {
    {StateClosed, TWCC_SEQERROR, TWCC_BADVALUE, false, false},
    {StateOpen, TWCC_BADVALUE, TWCC_SEQERROR, true, false},
    {StateEnabled, TWCC_SEQERROR, TWCC_SEQERROR, true, false},
    {StateXferReady, TWCC_SEQERROR, TWCC_SEQERROR, true, true},
    {StateTransferring, TWCC_SEQERROR, TWCC_SEQERROR, false, false},
};
const TW_INT32 unknownState = 0;

// Small pattern pages, and no scan before the test asks for one, so that
// state 500 holds still.
const int jobPages = 4;

class TripletMatrixTest : public EngineSessionTest,
                          public ::testing::WithParamInterface<TW_INT32> {
protected:
    void SetUp() override
    {
        EngineSessionTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string job = "[Job]\r\nPages=" + std::to_string(jobPages) + "\r\n";
        WriteJobFile(job);
        ASSERT_EQ(ds.entry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &loadedIdentity),
                  TWRC_SUCCESS);
        loadedIdentity.Id = 2;
        dsm.entryPoint(&managerEntry);
    }

    // A failing probe's code, read (and so cleared) at once.
    TW_UINT16 RefusalCode(TW_UINT16 DAT, TW_UINT16 MSG)
    {
        if (CallSource(ds, DG_CONTROL, DAT, MSG, nullptr) != TWRC_FAILURE)
            return TWCC_SUCCESS;
        return ReadConditionCode(ds);
    }
    bool Served(TW_UINT32 DG, TW_UINT16 DAT, void* record)
    {
        if (CallSource(ds, DG, DAT, MSG_GET, record) == TWRC_SUCCESS)
            return true;
        ReadConditionCode(ds);
        return false;
    }

    // The state the source is in, as its answers tell; unknownState when
    // they match no state.
    TW_INT32 ObservedState()
    {
        TW_SETUPMEMXFER setup = {};
        TW_IMAGEINFO info = {};
        StateSignature seen = {unknownState, RefusalCode(DAT_USERINTERFACE, MSG_ENABLEDS),
                               RefusalCode(DAT_ENTRYPOINT, MSG_SET),
                               Served(DG_CONTROL, DAT_SETUPMEMXFER, &setup),
                               Served(DG_IMAGE, DAT_IMAGEINFO, &info)};
        for (const StateSignature& known : stateSignatures) {
            if (known.enableCode == seen.enableCode && known.entryPointCode == seen.entryPointCode
                && known.setupServed == seen.setupServed
                && known.imageInfoServed == seen.imageInfoServed)
                return known.state;
        }
        return unknownState;
    }

    // From wherever the source is: closed, then up to the target.
    void EnterState(TW_INT32 target)
    {
        Disable();
        CloseSource(ds);
        ReadConditionCode(ds);
        if (target >= StateOpen) {
            ds.source = loadedIdentity;
            ASSERT_EQ(CallSource(ds, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &ds.source),
                      TWRC_SUCCESS);
        }
        if (target >= StateEnabled) {
            ASSERT_EQ(Enable(), TWRC_SUCCESS);
        }
        if (target >= StateXferReady) {
            int announced = CountNotifications(dsm, MSG_XFERREADY);
            PostMessageA(FindEngineDialog(), EngineScanMessage, 0, 0);
            ASSERT_TRUE(PumpUntil(
                ds, [&] { return CountNotifications(dsm, MSG_XFERREADY) > announced; }));
        }
        if (target >= StateTransferring) {
            // One strip of a page of many.
            CallData data = {};
            FillMemXfer(&data);
            ASSERT_EQ(CallSource(ds, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, data.block),
                      TWRC_SUCCESS);
        }
        ASSERT_EQ(ObservedState(), target);
    }

    // The record a call receives; false when a DAT has no valid record.
    bool PrepareData(const Triplet& triplet, DataKind kind, CallData* data)
    {
        memset(data, 0, sizeof(*data));
        data->sourceIdentity = loadedIdentity;
        data->managerEntry = managerEntry;
        if (kind != DataKind::Valid)
            return true;
        // Whatever the DAT, the entry reads an event record for MSG_PROCESSEVENT.
        TW_UINT16 DAT = triplet.MSG == MSG_PROCESSEVENT ? DAT_EVENT : triplet.DAT;
        TW_UINT32 DG = triplet.MSG == MSG_PROCESSEVENT ? DG_CONTROL : triplet.DG;
        const ValidRecordRow* row = FindValidRecord(DG, DAT);
        if (row == nullptr)
            return triplet.DAT == unlistedDat;
        row->fill(data);
        return true;
    }

    // What the call handed over to the application is the test's to free.
    void ReleaseData(const Triplet& triplet, TW_UINT16 result, CallData* data)
    {
        if (triplet.DG == DG_CONTROL && triplet.DAT == DAT_CAPABILITY) {
            TW_HANDLE answered = BlockAs<TW_CAPABILITY>(data)->hContainer;
            if (answered != nullptr && answered != data->ownContainer)
                GlobalFree(answered);
        }
        if (data->ownContainer != nullptr)
            GlobalFree(data->ownContainer);
        if (triplet.DG == DG_IMAGE && triplet.DAT == DAT_IMAGENATIVEXFER &&
            result == TWRC_XFERDONE && *BlockAs<TW_HANDLE>(data) != nullptr)
            GlobalFree(*BlockAs<TW_HANDLE>(data));
    }

    TW_IDENTITY loadedIdentity = {};
    TW_ENTRYPOINT managerEntry = {};
    CallData data = {};
};

TEST_P(TripletMatrixTest, EveryTripletWithAnyDataKeepsTheStateOnFailureAndReportsItOnce)
{
    const TW_INT32 state = GetParam();
    // MSG_OPENDS while open warns with a box, as a second process would be.
    MessageBoxWatcher boxes(GetCurrentThreadId());
    ASSERT_NO_FATAL_FAILURE(EnterState(state));

    int failures = 0;
    for (const Triplet& triplet : AllTriplets()) {
        for (DataKind kind : allDataKinds) {
            SCOPED_TRACE(TripletName(triplet) + ", data " + DataKindName(kind));
            ASSERT_TRUE(PrepareData(triplet, kind, &data)) << "no valid record for this DAT";
            void* pData = kind == DataKind::Null ? nullptr : data.block;
            TW_UINT16 result = CallSource(ds, triplet.DG, triplet.DAT, triplet.MSG, pData);
            ReleaseData(triplet, result, &data);

            TW_UINT16 reported = ReadConditionCode(ds);
            TW_UINT16 reportedAgain = ReadConditionCode(ds);
            TW_INT32 after = ObservedState();
            if (result == TWRC_FAILURE) {
                ++failures;
                EXPECT_NE(reported, TWCC_SUCCESS) << "a failure without a condition code";
                EXPECT_EQ(reportedAgain, TWCC_SUCCESS) << "the code was reported twice";
                EXPECT_EQ(after, state) << "a failure changed the state";
            }
            if (after != state) {
                ASSERT_NO_FATAL_FAILURE(EnterState(state));
            }
        }
    }
    // The sweep reached the refusals, not only successes.
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(InEveryState, TripletMatrixTest, ::testing::ValuesIn(allStates),
                         [](const ::testing::TestParamInfo<TW_INT32>& info) {
                             return "State" + std::to_string(info.param);
                         });

} // namespace
