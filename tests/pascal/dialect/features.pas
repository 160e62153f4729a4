program Features;
{ What scripts use beyond Free Pascal's Delphi mode: case on strings, the script
  helpers StrGet/StrSet/replicate/Left, StrToInt with a default, GetType and the
  array length helpers, and the date routines with the default ISO texts. }
type
  TKind = (kA, kB);
var
  s: string;
  d: TDateTime;
  y, m, dd, h, mi, sec, ms: Word;
  arr: array of string;
  k: TKind;
begin
  s := 'banana';
  case s of
    'apple': WriteLn('A');
    'banana', 'cherry': WriteLn('B or C');
  else
    WriteLn('?');
  end;
  WriteLn(StrGet(s, 2), ' ', Left(s, 3), ' ', replicate('-', 4), ' ', StrToInt('12', 0), ' ', StrToInt('x1', -1));
  StrSet('B', 1, s);
  WriteLn(s);
  WriteLn(GetType(1), ' ', GetType(s), ' ', GetType(1.5), ' ', GetType(True), ' ', GetType(k));
  SetArrayLength(arr, 3);
  arr[2] := 'last';
  WriteLn(GetArrayLength(arr), ' ', arr[2]);
  d := EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 0);
  DecodeDate(d, y, m, dd);
  DecodeTime(d, h, mi, sec, ms);
  WriteLn(y, '-', m, '-', dd, ' ', h, ':', mi, ':', sec);
  WriteLn(DateToStr(d), ' | ', TimeToStr(d), ' | ', DateTimeToStr(d));
  WriteLn(DateToStr(StrToDate('2000-01-31') + 1), ' ', DayOfWeek(EncodeDate(2024, 3, 3)));
  WriteLn(DateToStr(StrToDateDef('not a date', EncodeDate(1999, 12, 31))));
  WriteLn(Trunc(EncodeDate(1899, 12, 30)), ' ', Trunc(EncodeDate(2000, 1, 1)));
  WriteLn(Format('%s has %d items costing %.2f', ['cart', 3, 9.5]));
  WriteLn(Version <> '');
  Randomize;
  m := 0;
  for h := 1 to 1000 do
    if (Random(10) < 0) or (Random(10) > 9) or (Random >= 1.0) or (Random < 0) then
      Inc(m);
  WriteLn('random out of range: ', m);
end.
