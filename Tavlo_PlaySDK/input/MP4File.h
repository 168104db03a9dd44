#pragma once
// The recorded-file reader of one port: builds the recording's index when the file
// opens (the head, the first key frame, the totals and up to 36,000 key frames) and
// serves a video reader and an audio reader that move through the file
// independently. Every operation holds the reader's re-entrant mutex; a lookup or
// seek on a closed reader pauses after letting it go.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Tavlo_PlaySDK.h"
#include "platform/file/File.h"
#include "input/FrameFormat.h"
#include "input/RecordingIndex.h"

namespace tavlo {

class CMP4File {
public:
    // Largest file taken: 0.9 x 2^32 bytes, rounded down.
    static constexpr uint64_t kMaxFileSize = 3865470566u;
    static constexpr uint64_t kMinFileSize = 4096;

    CMP4File();
    virtual ~CMP4File();
    CMP4File(const CMP4File&) = delete;
    CMP4File& operator=(const CMP4File&) = delete;

    int Open(const char* path, int32_t port);
    int Close();
    int GetFileHead(SysHead* out);

    // buffer holds kMaxVideoPayload bytes; width and height change on key frames.
    int ReadVideoFrame(uint8_t* buffer, uint32_t* length, FrameHeader* header, int32_t* width,
                       int32_t* height);
    // The same for the play thread: at the end of the file *atEnd is set and the
    // end-of-file message waits for PostFileEndMsg, so that the pictures the decoder
    // still holds can be shown before it.
    int ReadVideoFrameHoldingEnd(uint8_t* buffer, uint32_t* length, FrameHeader* header,
                                 int32_t* width, int32_t* height, bool* atEnd);
    // The end-of-file message, once until the next rewind, when one is asked for.
    void PostFileEndMsg();
    // buffer holds kMaxAudioPayload bytes.
    int ReadAudioFrame(uint8_t* buffer, uint32_t* length, FrameHeader* header);

    // type 1: value is a frame number from the first key frame; other types:
    // milliseconds after it.
    int Seek(uint32_t value, uint32_t type);
    void SyncAudioReader();
    void Rewind();

    int GetKeyFramePos(uint32_t value, uint32_t type, FramePos* out);
    int GetNextKeyFramePos(uint32_t value, uint32_t type, FramePos* out);
    int GetKeyFramePosEx(uint32_t value, uint32_t type, FramePos* out);

    void SetFileRefCallBack(FileRefCallBack callback, TAVLO_USER user)
    {
        m_pFileRefUser.store(user);
        m_pfnFileRefCallBack.store(callback);
    }
    void SetFileEndMsg(TAVLO_HWND window, uint32_t message)
    {
        m_hEndMsgWnd.store(window);
        m_nEndMsg.store(message);
    }

    // Read without the mutex by the play thread and the queries: they change only
    // in Open and Close, which run while the port does not play.
    bool IsOpen() const { return m_bOpen.load(std::memory_order_acquire) != 0; }
    bool IsIndexed() const { return m_bIndexed.load(std::memory_order_acquire) != 0; }
    uint32_t TotalFrames() const { return m_Index.TotalFrames(); }
    uint32_t TotalTime() const { return m_Index.TotalTime(); }
    // The origin, copied under its own lock: a client thread may open or close the
    // file while another port's export or a play run started on another client
    // thread reads it.
    FrameHeader FirstHeader() const { return m_Index.Origin(); }
    // Reader positions, for the seek and step logic of the play thread.
    uint32_t VideoPosition();
    uint32_t AudioPosition();

private:
    using Lookup = RecordingIndex::Lookup;
    enum class ReaderKind { Video, Audio };

    void ResetIndexState();
    void CloseHandles();
    // Runs body under the mutex when the file is open and indexed; otherwise 0
    // after the closed reader's pause, which is taken without the mutex.
    template <class Body>
    int WhileIndexed(Body body);
    int LookUp(uint32_t value, uint32_t type, Lookup rule, FramePos* out);

    // The core of both frame readers.
    // atEnd null: the end of the file posts the end-of-file message.
    int ReadFrame(ReaderKind kind, uint8_t* buffer, uint32_t* length, FrameHeader* header,
                  int32_t* width, int32_t* height, bool* atEnd = nullptr);

    // Reads the next header of the reader's kind; false at the end of the file.
    bool NextHeader(platform::File& file, ReaderKind kind, FrameHeader& header);
    bool ReadHeaderAt(platform::File& file, FrameHeader& header);
    bool Resynchronise(platform::File& file, FrameHeader& header);
    // Moves over a payload; false when that reaches the end of the file.
    bool SkipPayload(platform::File& file, uint32_t dataLen);
    int EndOfFile(uint32_t* length, bool* atEnd);

    uint32_t m_nHeadLen = kSysHeadLen;
    uint32_t m_nFrameHeaderLen = kFrameHeaderLen;
    std::atomic<FileRefCallBack> m_pfnFileRefCallBack{nullptr};
    std::atomic<TAVLO_USER> m_pFileRefUser{0};
    int32_t m_nPort = 0;
    std::atomic<int32_t> m_bOpen{0};
    std::atomic<int32_t> m_bIndexed{0};
    // Built in Open, cleared in Close; asked under the mutex (the totals and the
    // origin also without it).
    RecordingIndex m_Index;
    std::atomic<TAVLO_HWND> m_hEndMsgWnd{0};
    std::atomic<uint32_t> m_nEndMsg{0};
    int32_t m_bEndMsgPosted = 0;
    platform::File m_hVideoFile;
    platform::File m_hAudioFile;
    platform::File m_hIndexFile;
    uint32_t m_nFileSize = 0;
    std::recursive_mutex m_hMutex;
};

} // namespace tavlo
