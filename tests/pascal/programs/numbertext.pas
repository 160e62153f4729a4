program NumberText;
{ Numbers as text the way Delphi writes them: thousands patterns pad only to their
  zeros, exact halves round away from zero, a value rounded to zero has no sign, the
  general format keeps fixed notation down to 1E-5, an Integer is 32 bits in hex. }
uses SysUtils;
var
  i: Integer;
  big: Int64;
begin
  WriteLn(FormatFloat('#,##0.00', 12.34), ' ', FormatFloat('#,##0', 999), ' ', FormatFloat('#,##0', 1000));
  WriteLn(FormatFloat('#,##0.00', -12.34), ' ', FormatFloat('#,##0.00', 1234567.891));
  WriteLn(FormatFloat('000,000', 12), ' [', FormatFloat('#,###', 0), '] ', FormatFloat('#,##0', 0));
  WriteLn(FormatFloat('0.00', 0.5), ' ', FormatFloat('#,##0.##', 1234.5));

  WriteLn(Format('%.0f %.1f %.2f', [2.5, 0.25, 7.125]));
  WriteLn(Format('%.0f %.0f %.0f %.1f', [0.5, 1.5, -2.5, 0.05]));
  WriteLn(Format('%.1f|%.0f|%.2f|%.3f', [-0.04, -0.4, -0.001, 1.0005]));
  WriteLn(Format('%n|%.1n|%.0n', [1234.5, -0.04, 1234567.5]));
  WriteLn(Format('%f|%8.2f|%-8.1f|', [3.14159, -2.005, 9.95]));

  WriteLn(FloatToStr(0.00005), ' ', FloatToStr(0.00001), ' ', FloatToStr(0.000001), ' ', FloatToStr(-0.00005));
  WriteLn(FloatToStr(0.0001234), ' ', FloatToStr(0.0000123456789012345));
  WriteLn(FloatToStr(123456789012345.0), ' ', FloatToStr(1234567890123456.0), ' ', FloatToStr(1e15));
  WriteLn(FloatToStr(0.1 + 0.2), ' ', FloatToStr(100), ' ', FloatToStr(-1.5e-7));

  i := -1;
  big := -1;
  WriteLn(IntToHex(-1, 8), ' ', IntToHex(i, 2), ' ', IntToHex(255, 1), ' ', IntToHex(big, 8));
  WriteLn(Format('%x %x %.4x', [-1, big, 255]));
  i := -16;
  WriteLn(Format('%x', [i]), ' ', IntToHex(i, 4), ' ', IntToHex(Int64(i), 4));
end.
