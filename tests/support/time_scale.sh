# The machine's time scale for the test scripts (source this file): tarvo2_time_scale prints how
# many times longer than on a quiet machine a wait for an event may take before it counts as
# missing. The same factor as tests/support/time_scale.h: TARVO2_TIME_SCALE when set (a whole
# number from 1 to 50), otherwise 1 plus the load per core this process may run on (nproc counts
# only those), whole cores only. The load is the average of the last minute, or the number of
# other tasks ready to run right now when that is more: the average lags a minute behind work
# that has just started.
tarvo2_time_scale() {
    if [[ ${TARVO2_TIME_SCALE:-} =~ ^[0-9]+$ ]] && ((10#$TARVO2_TIME_SCALE >= 1)); then
        echo $((10#$TARVO2_TIME_SCALE > 50 ? 50 : 10#$TARVO2_TIME_SCALE))
        return
    fi
    local load running cores
    read -r load _ _ running _ </proc/loadavg || { load=0 running=1/0; }
    cores=$(nproc 2>/dev/null || echo 1)
    awk -v load="$load" -v running="${running%%/*}" -v cores="$cores" \
        'BEGIN { if (running - 1 > load) load = running - 1; s = 1 + int(load / cores); print (s > 50 ? 50 : s) }'
}
