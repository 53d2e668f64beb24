#!/bin/sh
# Stand-in for the agent's mount script (a shell script under the script's name): records its
# arguments in /var/lib/veltran-stand-ins/calls.
mkdir -p /var/lib/veltran-stand-ins
echo "post_mount.py $*" >>/var/lib/veltran-stand-ins/calls
exit 0
