#!/usr/bin/env python3
"""Writes a System event-log export (the <Event> XML the event log renders)
of N events over the last 20 days, newest last: service, disk and kernel
events with one Kernel-Power 41 incident per 20,000 events.
usage: make_event_export.py OUT.xml EVENTS"""
import datetime
import sys

PROVIDERS = [("Service Control Manager", 7036, 4), ("Microsoft-Windows-Kernel-General", 16, 4),
             ("disk", 7, 3), ("Microsoft-Windows-Time-Service", 37, 4), ("volmgr", 46, 2)]


def main():
    out_path, n = sys.argv[1], int(sys.argv[2])
    now = datetime.datetime.now(datetime.timezone.utc)
    start = now - datetime.timedelta(days=20)
    step = (now - start) / n
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("<Events>\n")
        for i in range(n):
            t = (start + step * i).strftime("%Y-%m-%dT%H:%M:%S.%f") + "0Z"
            if i % 20000 == 19999:
                name, eid, level = "Microsoft-Windows-Kernel-Power", 41, 1
                data = ("<Data Name='BugcheckCode'>0</Data><Data Name='SleepInProgress'>0</Data>"
                        "<Data Name='PowerButtonTimestamp'>0</Data>")
            else:
                name, eid, level = PROVIDERS[i % len(PROVIDERS)]
                data = f"<Data Name='param1'>Windows Update {i}</Data><Data Name='param2'>running</Data>"
            out.write(f"<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
                      f"<Provider Name='{name}'/><EventID>{eid}</EventID><Version>0</Version>"
                      f"<Level>{level}</Level><Task>0</Task><Opcode>0</Opcode><Keywords>0x8080000000000000</Keywords>"
                      f"<TimeCreated SystemTime='{t}'/><EventRecordID>{i + 1}</EventRecordID><Correlation/>"
                      f"<Execution ProcessID='4' ThreadID='8'/><Channel>System</Channel><Computer>PC</Computer>"
                      f"<Security/></System><EventData>{data}</EventData>"
                      f"<RenderingInfo Culture='ko-KR'><Message>msg {i}</Message><Level>정보</Level></RenderingInfo>"
                      f"</Event>\n")
        out.write("</Events>\n")


main()
