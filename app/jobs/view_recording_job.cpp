// The flight view's recording: one Telemetry entry read from the card and its
// item stream walked into the flight view's sink. Nothing goes to the viewer.
#include "app/job_runner.h"
#include "app/jobs/jobs.h"
#include "app/status_channel.h"
#include "link/adapter.h"
#include "store/mx_par.h"
#include "store/sdc_fat.h"
#include "telemetry/item_stream.h"
#include "telemetry/telemetry_sink.h"

#include <mutex>
#include <shared_mutex>
#include <string>

int32_t ViewRecording(JobBlock& job) {
    postDebugLine("ViewRecording");
    postStatusText("Flight view");
    postPercent(0);
    std::shared_ptr<zor::TelemetrySink> sink = job.flightSink;
    if (!sink) return 0;  // no front end that shows it
    if (openLink() != 0) return 1;
    std::unique_ptr<uint8_t[]> buf;
    uint32_t len = 0;
    if (int32_t r = readEntryItem(job, buf, len); r != 0) return r;

    // The source: the catalogue's name, date and time of the recording.
    std::string name;
    zor::SourceInfo info;
    {
        std::shared_lock<std::shared_mutex> lk(sdcFatLock());
        const sFatArea& area = sdcFat.fatArea[job.category];
        const uint32_t i = static_cast<uint32_t>(job.entryIndex);
        name = getNameFAT(area, i);
        const FatDateTime t = decodeFatDateTime(getDateTimeFAT(area, i));
        info.hasStartTime = true;
        info.year = t.year, info.month = t.month, info.day = t.day;
        info.hours = t.hours, info.minutes = t.minutes, info.seconds = t.seconds;
    }
    info.name = name;
    // The device table's descriptors are reported again for this walk.
    clearMxParSent();
    sink->beginSource(info);
    walkItem(buf.get(), len, *sink, [&job] { return job.cancelRequested.load(std::memory_order_relaxed) == 0; });
    sink->endSource();
    return 0;
}
