^XA
^CI28
^PW400
^LL240
^FO20,12^A0N,24,24^FDSN {sn}^FS
^FO20,38^BY2^BCN,48,N,N,N^FD{sn}^FS
^FO20,94^A0N,20,20^FDWi-Fi {wifi_mac:colons}^FS
^FO20,118^A0N,20,20^FDBT {bt_mac:colons}^FS
^FO20,142^A0N,20,20^FDIMEI {imei}^FS
^FO20,166^BY1^BCN,40,N,N,N^FD{imei}^FS
^FO20,214^A0N,16,16^FD{station}  {date}  job {job}^FS
^XZ
