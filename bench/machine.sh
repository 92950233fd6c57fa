# Sourced by the benchmark scripts: the machine a table was measured on, for its heading.
machine() {
  echo "$(hostname) · $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1) · $(nproc) cores" \
    "· $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo) · load $(cut -d' ' -f1 /proc/loadavg)$(page_reporting_state)"
}
