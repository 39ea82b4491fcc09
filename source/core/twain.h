// TWAIN names, values and 32-bit Windows layouts used by the source.
// Written from the TWAIN standard; structures are packed on 2-byte
// boundaries as the standard prescribes for Windows, which for these
// records means no padding between fields.
#pragma once

#include <windows.h>
#include <stddef.h>

// Plain char may be signed or unsigned, so the 8-bit types spell out their sign.
typedef unsigned char  TW_UINT8;
typedef signed char    TW_INT8;
typedef unsigned short TW_UINT16;
typedef short          TW_INT16;
// long stays 32 bits wide on Windows, in 64-bit builds too, so this width never depends on the
// target.
typedef unsigned long  TW_UINT32;
typedef long           TW_INT32;
// Two bytes, unlike the four-byte BOOL of windows.h; a pointer to one must not be passed as a
// pointer to the other.
typedef unsigned short TW_BOOL;
typedef HANDLE         TW_HANDLE;
typedef void*          TW_MEMREF;
// The string types have even sizes, so a field after one stays on a 2-byte boundary.
typedef char           TW_STR32[34];
typedef char           TW_STR64[66];
typedef char           TW_STR128[130];
typedef char           TW_STR255[256];

#pragma pack(push, 2)

// Fixed-point number worth Whole + Frac / 65536. Frac always adds, so a negative value rounds
// Whole down: -1.5 is Whole -2 with Frac 32768.
struct TW_FIX32 {
    TW_INT16 Whole;
    TW_UINT16 Frac;
};

struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};

// Both sides of a call are named by this record. CallSourceManager passes copies of the source's
// and the application's, in that order.
struct TW_IDENTITY {
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    // Lies at offset 50 (4 + 42 + 2 + 2). Default alignment would move it to 52 and shift the
    // names behind it. Holds DG_ bits, and flags such as DF_DS2, in one value.
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};
typedef TW_IDENTITY* pTW_IDENTITY;

struct TW_STATUS {
    TW_UINT16 ConditionCode;
    TW_UINT16 Reserved;
};

// On Windows pEvent points to the MSG the application took from its queue.
struct TW_EVENT {
    TW_MEMREF pEvent;
    TW_UINT16 TWMessage;
};

// EnableDS reads ShowUI and hParent and hands both to the engine; a ShowUI other than 0 also makes
// it show the engine's dialog.
struct TW_USERINTERFACE {
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};

// ConType (a TWON_ value) tells which container structure the memory behind hContainer holds, so
// it must be known before that memory is read.
struct TW_CAPABILITY {
    TW_UINT16 Cap;
    TW_UINT16 ConType;
    TW_HANDLE hContainer;
};

// Item has room for four bytes. A TW_FRAME (16 bytes) or a string type needs more than
// sizeof(TW_ONEVALUE) provides.
struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    TW_UINT32 Item;
};

// ItemList is the start of a list that runs on past the structure. Its size is offsetof(ItemList)
// plus NumItems times the item size: three TW_UINT16 items need 14 + 6 = 20 bytes. sizeof gives
// 16, as it counts one byte and rounds up to an even size.
struct TW_ENUMERATION {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    // An index into ItemList counted from 0, not a value; the same goes for DefaultIndex.
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    TW_UINT8 ItemList[1];
};

// Sized like TW_ENUMERATION but with a shorter head: five TW_UINT16 items need 6 + 10 = 16 bytes.
struct TW_ARRAY {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT8 ItemList[1];
};

// The five values carry the raw bits of ItemType. A TW_FIX32 of 1.5 (Whole 1, Frac 32768) reads as
// 0x80000001 here, so it must be copied bit by bit, not converted as a number.
struct TW_RANGE {
    TW_UINT16 ItemType;
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    TW_UINT32 CurrentValue;
};

// Edges, not sizes: the width is Right - Left and the height Bottom - Top, in the current unit.
struct TW_FRAME {
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
};

struct TW_SETUPMEMXFER {
    TW_UINT32 MinBufSize;
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
};

// Six bytes with EOJ at offset 2; default alignment would pad it to eight. In Count, 0 means
// nothing is left and 0xFFFF that the number is unknown.
struct TW_PENDINGXFERS {
    TW_UINT16 Count;
    TW_UINT32 EOJ;
};

struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    TW_INT32 ImageWidth;
    TW_INT32 ImageLength;
    TW_INT16 SamplesPerPixel;
    // Room for eight samples whatever the image uses; SamplesPerPixel tells how many entries
    // count.
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    TW_BOOL Planar;
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};

struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
};

// Flags joins one owner bit with one form bit: TWMF_APPOWNS | TWMF_POINTER is 0x0009. The form bit
// decides whether TheMem is an address or a handle to lock first.
struct TW_MEMORY {
    TW_UINT32 Flags;
    TW_UINT32 Length;
    TW_MEMREF TheMem;
};

// Describes one strip or tile of a memory transfer. Uncompressed rows fill BytesPerRow * Rows
// bytes: 100 rows of 2552 bytes make 255200, which must fit in Memory.Length.
struct TW_IMAGEMEMXFER {
    TW_UINT16 Compression;
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
};

struct TW_ELEMENT8 {
    TW_UINT8 Index;
    TW_UINT8 Channel1;
    TW_UINT8 Channel2;
    TW_UINT8 Channel3;
};

// Fixed at 4 + 256 * 4 = 1028 bytes, however few entries NumColors declares valid.
struct TW_PALETTE8 {
    TW_UINT16 NumColors;
    TW_UINT16 PaletteType;
    TW_ELEMENT8 Colors[256];
};

// Response stands for a longer list: sizeof counts one four-byte element, while a table of 256
// entries takes 1024 bytes. TW_RGBRESPONSE works the same way.
struct TW_GRAYRESPONSE {
    TW_ELEMENT8 Response[1];
};

struct TW_RGBRESPONSE {
    TW_ELEMENT8 Response[1];
};

struct TW_DECODEFUNCTION {
    TW_FIX32 StartIn;
    TW_FIX32 BreakIn;
    TW_FIX32 EndIn;
    TW_FIX32 StartOut;
    TW_FIX32 BreakOut;
    TW_FIX32 EndOut;
    TW_FIX32 Gamma;
    TW_FIX32 SampleCount;
};

// One decode function for each of three channels, then a 3 x 3 matrix: 3 * 32 + 9 * 4 = 132 bytes.
struct TW_TRANSFORMSTAGE {
    TW_DECODEFUNCTION Decode[3];
    TW_FIX32 Mix[3][3];
};

struct TW_CIEPOINT {
    TW_FIX32 X;
    TW_FIX32 Y;
    TW_FIX32 Z;
};

// The fixed part ends at 10 + 2 * 132 + 4 * 12 = 322, where Samples begins; its one element is a
// placeholder for a longer list.
struct TW_CIECOLOR {
    TW_UINT16 ColorSpace;
    TW_INT16 LowEndian;
    TW_INT16 DeviceDependent;
    TW_INT32 VersionNumber;
    TW_TRANSFORMSTAGE StageABC;
    TW_TRANSFORMSTAGE StageLMN;
    TW_CIEPOINT WhitePoint;
    TW_CIEPOINT BlackPoint;
    TW_CIEPOINT WhitePaper;
    TW_CIEPOINT BlackInk;
    TW_FIX32 Samples[1];
};

// Entry points: a source exports DS_Entry, the manager DSM_Entry; a TWAIN 2
// manager also hands over its memory functions.
typedef TW_UINT16 (WINAPI* DSENTRYPROC)(pTW_IDENTITY pOrigin, TW_UINT32 DG,
                                        TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF pData);
// Takes a destination identity that DS_Entry lacks. Under WINAPI on 32-bit Windows the callee
// removes the arguments, so calling through the wrong one of the two types would unbalance the
// stack.
typedef TW_UINT16 (WINAPI* DSMENTRYPROC)(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest,
                                         TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                                         TW_MEMREF pData);
// A handle from this function belongs to the manager's own allocator and must be locked, unlocked
// and freed by the three functions below.
typedef TW_HANDLE (WINAPI* DSM_MEMALLOCATE)(TW_UINT32 size);
typedef void (WINAPI* DSM_MEMFREE)(TW_HANDLE handle);
typedef TW_MEMREF (WINAPI* DSM_MEMLOCK)(TW_HANDLE handle);
typedef void (WINAPI* DSM_MEMUNLOCK)(TW_HANDLE handle);

struct TW_ENTRYPOINT {
    TW_UINT32 Size;
    // While this is null, SendToSourceManager looks the entry up in TWAIN_32.DLL instead.
    DSMENTRYPROC DSM_Entry;
    DSM_MEMALLOCATE DSM_MemAllocate;
    DSM_MEMFREE DSM_MemFree;
    DSM_MEMLOCK DSM_MemLock;
    DSM_MEMUNLOCK DSM_MemUnlock;
};

// The maps pick a table for each component, so components can share one. The fields add up to 10 +
// 8 + 48 + 8 + 24 + 24 = 122 bytes.
struct TW_JPEGCOMPRESSION {
    TW_UINT16 ColorSpace;
    TW_UINT32 SubSampling;
    TW_UINT16 NumComponents;
    TW_UINT16 RestartFrequency;
    TW_UINT16 QuantMap[4];
    TW_MEMORY QuantTable[4];
    TW_UINT16 HuffmanMap[4];
    TW_MEMORY HuffmanDC[2];
    TW_MEMORY HuffmanAC[2];
};

#pragma pack(pop)

// The checks below stop the build when a type, a field order or the packing changes a layout that
// is shared with separately built programs.
static_assert(sizeof(TW_FIX32) == 4, "TW_FIX32 layout");
static_assert(sizeof(TW_VERSION) == 42, "TW_VERSION layout");
static_assert(sizeof(TW_IDENTITY) == 156, "TW_IDENTITY layout");
static_assert(offsetof(TW_IDENTITY, ProtocolMajor) == 46, "TW_IDENTITY.ProtocolMajor");
static_assert(offsetof(TW_IDENTITY, SupportedGroups) == 50, "TW_IDENTITY.SupportedGroups");
static_assert(offsetof(TW_IDENTITY, Manufacturer) == 54, "TW_IDENTITY.Manufacturer");
static_assert(offsetof(TW_IDENTITY, ProductName) == 122, "TW_IDENTITY.ProductName");
static_assert(sizeof(TW_STATUS) == 4, "TW_STATUS layout");
// Four bytes of pointer and two of message: the first check that also needs 32-bit pointers, so a
// 64-bit build stops here.
static_assert(sizeof(TW_EVENT) == 6, "TW_EVENT layout");
static_assert(sizeof(TW_USERINTERFACE) == 8, "TW_USERINTERFACE layout");
static_assert(offsetof(TW_USERINTERFACE, hParent) == 4, "TW_USERINTERFACE.hParent");
static_assert(sizeof(TW_CAPABILITY) == 8, "TW_CAPABILITY layout");
static_assert(offsetof(TW_CAPABILITY, hContainer) == 4, "TW_CAPABILITY.hContainer");
static_assert(sizeof(TW_ONEVALUE) == 6, "TW_ONEVALUE layout");
// The offset is checked, not the size, because the list behind it has no fixed length.
static_assert(offsetof(TW_ENUMERATION, ItemList) == 14, "TW_ENUMERATION.ItemList");
static_assert(offsetof(TW_ARRAY, ItemList) == 6, "TW_ARRAY.ItemList");
static_assert(sizeof(TW_RANGE) == 22, "TW_RANGE layout");
static_assert(sizeof(TW_FRAME) == 16, "TW_FRAME layout");
static_assert(sizeof(TW_SETUPMEMXFER) == 12, "TW_SETUPMEMXFER layout");
static_assert(sizeof(TW_PENDINGXFERS) == 6, "TW_PENDINGXFERS layout");
static_assert(sizeof(TW_IMAGEINFO) == 42, "TW_IMAGEINFO layout");
static_assert(offsetof(TW_IMAGEINFO, BitsPerSample) == 18, "TW_IMAGEINFO.BitsPerSample");
static_assert(offsetof(TW_IMAGEINFO, PixelType) == 38, "TW_IMAGEINFO.PixelType");
static_assert(sizeof(TW_IMAGELAYOUT) == 28, "TW_IMAGELAYOUT layout");
static_assert(sizeof(TW_MEMORY) == 12, "TW_MEMORY layout");
static_assert(sizeof(TW_IMAGEMEMXFER) == 38, "TW_IMAGEMEMXFER layout");
static_assert(offsetof(TW_IMAGEMEMXFER, BytesPerRow) == 2, "TW_IMAGEMEMXFER.BytesPerRow");
static_assert(offsetof(TW_IMAGEMEMXFER, Memory) == 26, "TW_IMAGEMEMXFER.Memory");
static_assert(sizeof(TW_ELEMENT8) == 4, "TW_ELEMENT8 layout");
static_assert(sizeof(TW_PALETTE8) == 1028, "TW_PALETTE8 layout");
static_assert(sizeof(TW_DECODEFUNCTION) == 32, "TW_DECODEFUNCTION layout");
static_assert(sizeof(TW_TRANSFORMSTAGE) == 132, "TW_TRANSFORMSTAGE layout");
static_assert(sizeof(TW_CIECOLOR) == 326, "TW_CIECOLOR layout");
static_assert(offsetof(TW_CIECOLOR, StageABC) == 10, "TW_CIECOLOR.StageABC");
static_assert(offsetof(TW_CIECOLOR, Samples) == 322, "TW_CIECOLOR.Samples");
static_assert(sizeof(TW_ENTRYPOINT) == 24, "TW_ENTRYPOINT layout");

// Data groups
const TW_UINT32 DG_CONTROL = 0x0001;
// Groups are single bits, so that SupportedGroups can hold several of them.
const TW_UINT32 DG_IMAGE = 0x0002;
const TW_UINT32 DG_AUDIO = 0x0004;
// SupportedGroups flag of a source that takes a TWAIN 2 manager's entry point.
const TW_UINT32 DF_DS2 = 0x40000000;

// Data argument types
const TW_UINT16 DAT_NULL = 0x0000;
const TW_UINT16 DAT_CAPABILITY = 0x0001;
const TW_UINT16 DAT_EVENT = 0x0002;
const TW_UINT16 DAT_IDENTITY = 0x0003;
const TW_UINT16 DAT_PARENT = 0x0004;
const TW_UINT16 DAT_PENDINGXFERS = 0x0005;
const TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
const TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
const TW_UINT16 DAT_STATUS = 0x0008;
const TW_UINT16 DAT_USERINTERFACE = 0x0009;
const TW_UINT16 DAT_XFERGROUP = 0x000A;
// A control argument although its number lies above the image ones. The same number is
// MSG_USERSELECT among the messages, so a number can be named only once its kind is known.
const TW_UINT16 DAT_ENTRYPOINT = 0x0403;
const TW_UINT16 DAT_IMAGEINFO = 0x0101;
const TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
const TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
const TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
const TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
const TW_UINT16 DAT_CIECOLOR = 0x0106;
const TW_UINT16 DAT_GRAYRESPONSE = 0x0107;
const TW_UINT16 DAT_RGBRESPONSE = 0x0108;
const TW_UINT16 DAT_JPEGCOMPRESSION = 0x0109;
const TW_UINT16 DAT_PALETTE8 = 0x010A;
const TW_UINT16 DAT_EXTIMAGEINFO = 0x010B;

// Messages
const TW_UINT16 MSG_NULL = 0x0000;
const TW_UINT16 MSG_GET = 0x0001;
const TW_UINT16 MSG_GETCURRENT = 0x0002;
const TW_UINT16 MSG_GETDEFAULT = 0x0003;
const TW_UINT16 MSG_GETFIRST = 0x0004;
const TW_UINT16 MSG_GETNEXT = 0x0005;
const TW_UINT16 MSG_SET = 0x0006;
const TW_UINT16 MSG_RESET = 0x0007;
const TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
// This message and the next travel the other way, from source to application, with DAT_NULL and no
// data.
const TW_UINT16 MSG_XFERREADY = 0x0101;
const TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
const TW_UINT16 MSG_CLOSEDSOK = 0x0103;
const TW_UINT16 MSG_OPENDSM = 0x0301;
const TW_UINT16 MSG_CLOSEDSM = 0x0302;
const TW_UINT16 MSG_OPENDS = 0x0401;
const TW_UINT16 MSG_CLOSEDS = 0x0402;
const TW_UINT16 MSG_USERSELECT = 0x0403;
const TW_UINT16 MSG_DISABLEDS = 0x0501;
const TW_UINT16 MSG_ENABLEDS = 0x0502;
// UserInterfaceMsg has no case for this one and answers it with TWCC_BADPROTOCOL.
const TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
const TW_UINT16 MSG_PROCESSEVENT = 0x0601;
const TW_UINT16 MSG_ENDXFER = 0x0701;

// Return codes
const TW_UINT16 TWRC_SUCCESS = 0;
// Says just that the call failed; the reason is a condition code, which the application fetches
// with DAT_STATUS.
const TW_UINT16 TWRC_FAILURE = 1;
const TW_UINT16 TWRC_CHECKSTATUS = 2;
const TW_UINT16 TWRC_CANCEL = 3;
// This and the next are both normal answers to MSG_PROCESSEVENT, not errors.
const TW_UINT16 TWRC_DSEVENT = 4;
const TW_UINT16 TWRC_NOTDSEVENT = 5;
// A finished transfer returns this rather than TWRC_SUCCESS, so a result other than 0 is not in
// itself a failure.
const TW_UINT16 TWRC_XFERDONE = 6;
const TW_UINT16 TWRC_ENDOFLIST = 7;

// Condition codes
const TW_UINT16 TWCC_SUCCESS = 0;
const TW_UINT16 TWCC_BUMMER = 1;
// EnableDS also answers with this when no engine dialog came up, whatever the cause.
const TW_UINT16 TWCC_LOWMEMORY = 2;
const TW_UINT16 TWCC_NODS = 3;
const TW_UINT16 TWCC_MAXCONNECTIONS = 4;
const TW_UINT16 TWCC_OPERATIONERROR = 5;
const TW_UINT16 TWCC_BADCAP = 6;
const TW_UINT16 TWCC_BADPROTOCOL = 9;
const TW_UINT16 TWCC_BADVALUE = 10;
// The call does not fit the current state, as when EnableDS runs outside StateOpen.
const TW_UINT16 TWCC_SEQERROR = 11;
const TW_UINT16 TWCC_BADDEST = 12;
const TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
const TW_UINT16 TWCC_CAPBADOPERATION = 14;
const TW_UINT16 TWCC_CAPSEQERROR = 15;

// Container types
const TW_UINT16 TWON_ARRAY = 3;
const TW_UINT16 TWON_ENUMERATION = 4;
const TW_UINT16 TWON_ONEVALUE = 5;
const TW_UINT16 TWON_RANGE = 6;
// A wildcard for ConType in a request: the source chooses the container.
const TW_UINT16 TWON_DONTCARE16 = 0xFFFF;

// Item types
const TW_UINT16 TWTY_INT8 = 0;
// The item type sets the step through an ItemList: 2 bytes here, 4 for TWTY_FIX32, 16 for
// TWTY_FRAME, 34 for TWTY_STR32.
const TW_UINT16 TWTY_INT16 = 1;
const TW_UINT16 TWTY_INT32 = 2;
const TW_UINT16 TWTY_UINT8 = 3;
const TW_UINT16 TWTY_UINT16 = 4;
const TW_UINT16 TWTY_UINT32 = 5;
const TW_UINT16 TWTY_BOOL = 6;
const TW_UINT16 TWTY_FIX32 = 7;
const TW_UINT16 TWTY_FRAME = 8;
const TW_UINT16 TWTY_STR32 = 9;
const TW_UINT16 TWTY_STR64 = 10;
const TW_UINT16 TWTY_STR128 = 11;
const TW_UINT16 TWTY_STR255 = 12;

// Capability operation bits (MSG_QUERYSUPPORT)
const TW_UINT32 TWQC_GET = 0x0001;
const TW_UINT32 TWQC_SET = 0x0002;
// The bits do not follow the message numbers: MSG_GETDEFAULT is 3 and MSG_GETCURRENT is 2, yet
// their bits are 0x0004 and 0x0008. A readable capability that cannot be set or reset reports
// 0x0001 + 0x0004 + 0x0008 = 0x000D.
const TW_UINT32 TWQC_GETDEFAULT = 0x0004;
const TW_UINT32 TWQC_GETCURRENT = 0x0008;
const TW_UINT32 TWQC_RESET = 0x0010;

// Capabilities
const TW_UINT16 CAP_XFERCOUNT = 0x0001;
const TW_UINT16 ICAP_COMPRESSION = 0x0100;
const TW_UINT16 ICAP_PIXELTYPE = 0x0101;
const TW_UINT16 ICAP_UNITS = 0x0102;
const TW_UINT16 ICAP_XFERMECH = 0x0103;
const TW_UINT16 CAP_FEEDERENABLED = 0x1002;
const TW_UINT16 CAP_FEEDERLOADED = 0x1003;
const TW_UINT16 CAP_SUPPORTEDCAPS = 0x1005;
const TW_UINT16 CAP_AUTOFEED = 0x1007;
const TW_UINT16 CAP_INDICATORS = 0x100B;
const TW_UINT16 CAP_UICONTROLLABLE = 0x100E;
const TW_UINT16 CAP_DEVICEONLINE = 0x100F;
const TW_UINT16 CAP_AUTOSCAN = 0x1010;
const TW_UINT16 ICAP_AUTOBRIGHT = 0x1100;
const TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
const TW_UINT16 ICAP_CONTRAST = 0x1103;
const TW_UINT16 ICAP_HALFTONES = 0x1109;
const TW_UINT16 ICAP_HIGHLIGHT = 0x110A;
const TW_UINT16 ICAP_IMAGEFILEFORMAT = 0x110C;
const TW_UINT16 ICAP_ORIENTATION = 0x1110;
const TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
const TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
const TW_UINT16 ICAP_SHADOW = 0x1113;
const TW_UINT16 ICAP_FRAMES = 0x1114;
const TW_UINT16 ICAP_XNATIVERESOLUTION = 0x1116;
const TW_UINT16 ICAP_YNATIVERESOLUTION = 0x1117;
const TW_UINT16 ICAP_XRESOLUTION = 0x1118;
const TW_UINT16 ICAP_YRESOLUTION = 0x1119;
const TW_UINT16 ICAP_MAXFRAMES = 0x111A;
const TW_UINT16 ICAP_BITORDER = 0x111C;
const TW_UINT16 ICAP_PIXELFLAVOR = 0x111F;
const TW_UINT16 ICAP_PLANARCHUNKY = 0x1120;
const TW_UINT16 ICAP_SUPPORTEDSIZES = 0x1122;
const TW_UINT16 ICAP_THRESHOLD = 0x1123;
const TW_UINT16 ICAP_XSCALING = 0x1124;
const TW_UINT16 ICAP_YSCALING = 0x1125;
const TW_UINT16 ICAP_BITDEPTH = 0x112B;
const TW_UINT16 ICAP_BITDEPTHREDUCTION = 0x112C;
const TW_UINT16 ICAP_UNDEFINEDIMAGESIZE = 0x112D;
const TW_UINT16 ICAP_MINIMUMHEIGHT = 0x1130;
const TW_UINT16 ICAP_MINIMUMWIDTH = 0x1131;

// Capability values
const TW_UINT16 TWPT_BW = 0;
const TW_UINT16 TWPT_GRAY = 1;
const TW_UINT16 TWPT_RGB = 2;
const TW_UINT16 TWPT_PALETTE = 3;
const TW_UINT16 TWSX_NATIVE = 0;
const TW_UINT16 TWSX_FILE = 1;
const TW_UINT16 TWSX_MEMORY = 2;
// A pixel value of 0 is the darkest shade here and the lightest under TWPF_VANILLA; mixing them up
// gives a negative image.
const TW_UINT16 TWPF_CHOCOLATE = 0;
const TW_UINT16 TWPF_VANILLA = 1;
const TW_UINT16 TWPC_CHUNKY = 0;
const TW_UINT16 TWPC_PLANAR = 1;
const TW_UINT16 TWCP_NONE = 0;
const TW_UINT16 TWUN_INCHES = 0;
const TW_UINT16 TWOR_ROT0 = 0;
// The value counts quarter turns: 3 stands for 270 degrees.
const TW_UINT16 TWOR_ROT90 = 1;
const TW_UINT16 TWOR_ROT180 = 2;
const TW_UINT16 TWOR_ROT270 = 3;
const TW_UINT16 TWBR_THRESHOLD = 0;
const TW_UINT16 TWBR_HALFTONE = 1;
const TW_UINT16 TWBR_DIFFUSION = 3;
const TW_UINT16 TWBO_LSBFIRST = 0;
const TW_UINT16 TWBO_MSBFIRST = 1;
const TW_UINT16 TWSS_NONE = 0;
const TW_UINT16 TWFF_BMP = 2;
const TW_UINT16 TWPA_RGB = 0;
// Single bits, since TW_MEMORY.Flags combines an owner with a form.
const TW_UINT32 TWMF_APPOWNS = 0x0001;
const TW_UINT32 TWMF_DSMOWNS = 0x0002;
const TW_UINT32 TWMF_DSOWNS = 0x0004;
const TW_UINT32 TWMF_POINTER = 0x0008;
const TW_UINT32 TWMF_HANDLE = 0x0010;
const TW_UINT16 TWLG_ENGLISH_USA = 13;
const TW_UINT16 TWCY_USA = 1;
