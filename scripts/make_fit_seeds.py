# Writes the FIT seeds of the fuzz targets (fuzz/seeds/fit): small files of
# records, laps, sessions and activity messages in the FIT framing, with a
# 12- or 14-byte header, big-endian definitions and compressed timestamps.
# Run once by hand when the seeds need to change: python3 scripts/make_fit_seeds.py
import struct, os
T=[0x0000,0xCC01,0xD801,0x1400,0xF001,0x3C00,0x2800,0xE401,0xA001,0x6C00,0x7800,0xB401,0x5000,0x9C01,0x8801,0x4400]
def crc(data, c=0):
    for b in data:
        t=T[c&0xF]; c=(c>>4)&0x0FFF; c=c^t^T[b&0xF]
        t=T[c&0xF]; c=(c>>4)&0x0FFF; c=c^t^T[(b>>4)&0xF]
    return c
def definition(local, glob, fields, big=False):
    arch = 1 if big else 0
    g = struct.pack('>H' if big else '<H', glob)
    out = bytes([0x40|local, 0, arch]) + g + bytes([len(fields)])
    for num,size,bt in fields: out += bytes([num,size,bt])
    return out
def data(local, fmt, *vals, big=False):
    return bytes([local]) + struct.pack(('>' if big else '<')+fmt, *vals)
def fitfile(body, hdr14=True, proto=0x10):
    if hdr14:
        h = struct.pack('<BBHI4s', 14, proto, 2093, len(body), b'.FIT')
        h += struct.pack('<H', crc(h))
    else:
        h = struct.pack('<BBHI4s', 12, proto, 2093, len(body), b'.FIT')
    f = h + body
    return f + struct.pack('<H', crc(f))
REC=[(253,4,0x86),(0,4,0x85),(1,4,0x85),(2,2,0x84)]
LAP=[(253,4,0x86),(2,4,0x86),(8,4,0x86),(9,4,0x86)]
SES=[(253,4,0x86),(0,1,0)]
ACT=[(253,4,0x86),(1,2,0x84),(2,1,0),(3,1,0),(4,1,0)]
FID=[(0,1,0),(4,4,0x86)]
base=1000000000
def lat(d): return int(d*2**31/180)
def body_basic(n_laps=2, per=8, big=False):
    b = definition(0,0,FID) + data(0,'BI',4,base)
    b += definition(1,20,REC,big) + definition(2,19,LAP) + definition(3,18,SES) + definition(4,34,ACT)
    t=base
    for lapn in range(n_laps):
        start=t
        for k in range(per):
            b += data(1,'IiiH',t,lat(51.5+0.0009*(lapn*per+k)),lat(-0.12),3000+k,big=big)
            t += 10 if k%3 else 40
        b += data(2,'IIII',t,start,(t-start)*1000,100*per*100)
    b += data(3,'IB',t,0) + data(4,'IHBBB',t,1,0,26,1)
    return b
seeds = {}
seeds['laps-14-byte-header.fit'] = fitfile(body_basic())
seeds['laps-12-byte-header.fit'] = fitfile(body_basic(1,6), hdr14=False)
seeds['big-endian-records.fit'] = fitfile(body_basic(1,5,big=True))
# compressed timestamps, an invalid lap, two sessions, an activity without num_sessions
b = definition(0,20,REC) + definition(1,19,LAP) + definition(2,18,SES)
b += definition(3,20,[(0,4,0x85),(1,4,0x85),(2,2,0x84)])
t=base
b += data(0,'IiiH',t,lat(45),lat(7),2600)
for k in range(1,6):
    b += bytes([0x80|(3<<5)|((t+k)&0x1F)]) + struct.pack('<iiH',lat(45+0.001*k),lat(7),2600)
b += data(1,'IIII',t+5,t,0xFFFFFFFF,500)
b += data(2,'IB',t+5,0)
b += data(0,'IiiH',t+100,lat(46),lat(8),0xFFFF)
b += data(0,'IiiH',t+101,0x7FFFFFFF,lat(8),2600)
b += data(0,'IiiH',t+102,lat(46),lat(8),2600)
b += data(0,'IiiH',t+110,lat(46.001),lat(8),2610)
b += data(2,'IB',t+110,0) + definition(3,34,[(253,4,0x86),(2,1,0),(3,1,0),(4,1,0)]) + data(3,'IBBB',t+110,0,26,1)
seeds['compressed-two-sessions.fit'] = fitfile(b)
seeds['protocol-2.fit'] = fitfile(body_basic(1,3), proto=0x20)
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'fuzz', 'seeds', 'fit')
os.makedirs(folder, exist_ok=True)
for name,content in seeds.items():
    open(os.path.join(folder, name),'wb').write(content)
    print(name, len(content))
