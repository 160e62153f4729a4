program TextRoutines;
{ SysUtils and StrUtils routines that scripts call, and the alias type names. }
uses SysUtils, StrUtils;

var
  d: TDateTime;
  wc: WideChar;
  ws: WideString;
  us: UnicodeString;
  ans: AnsiString;
  p: PChar;

begin
  d := EncodeDate(2024, 3, 7) + EncodeTime(14, 5, 9, 45);
  WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', d));
  WriteLn(FormatDateTime('d/m/yy h:n:s', d));
  WriteLn(FormatDateTime('dddd, mmmm d, yyyy', d));
  WriteLn(FormatDateTime('ddd mmm', d));
  WriteLn(FormatDateTime('hh:mm', d));
  WriteLn(FormatDateTime('h:mm am/pm', d));
  WriteLn(FormatDateTime('h:mm a/p', d));
  WriteLn(FormatDateTime('"Day" d ''of'' m', d));
  WriteLn(FormatDateTime('yyyymmdd', d));
  WriteLn(FormatDateTime('h:nn AM/PM', EncodeTime(0, 30, 0, 0)));

  WriteLn(FormatFloat('0.00', 3.14159));
  WriteLn(FormatFloat('#,##0.00', 1234567.891));
  WriteLn(FormatFloat('#,##0.00', -1234567.891));
  WriteLn(FormatFloat('000', 7));
  WriteLn(FormatFloat('#.##', 0.5));
  WriteLn(FormatFloat('0.0;(0.0);zero', -2.25));
  WriteLn(FormatFloat('0.0;(0.0);zero', 0));
  WriteLn(FormatFloat('0.00E+00', 12345.678));
  WriteLn(FormatFloat('0.00E+00', 0.00012345));
  WriteLn(FormatFloat('[#]', 0));
  WriteLn(FormatFloat('0', 2.5));
  WriteLn(FormatFloat('0', 3.5));
  WriteLn(FormatFloat('0.00', 1.005));
  WriteLn(FormatFloat('0.00', 9.999));
  WriteLn(FormatFloat('"$"#,##0', 1000));
  WriteLn(FloatToStrF(1234.5678, ffFixed, 15, 2));
  WriteLn(FloatToStrF(1234.5678, ffNumber, 15, 2));
  WriteLn(FloatToStrF(-1234.5678, ffNumber, 15, 1));
  WriteLn(FloatToStrF(1234.5678, ffExponent, 4, 2));
  WriteLn(FloatToStrF(1234.5678, ffGeneral, 6, 0));
  WriteLn(FloatToStrF(0.000012345, ffGeneral, 15, 0));
  WriteLn(FloatToStr(1e20), ' ', FloatToStr(1.5e-10), ' ', FloatToStr(123456789012345678.0));
  WriteLn(FloatToStrF(1.5e-10, ffGeneral, 15, 0), ' ', FloatToStrF(1.5e20, ffGeneral, 4, 0), ' ', FloatToStrF(0.00001, ffGeneral, 15, 0));
  WriteLn(FloatToStrF(1234.5678, ffExponent, 4, 0), ' ', FloatToStrF(1234.5678, ffExponent, 4, 4), ' ', FloatToStrF(-1234.5678, ffExponent, 2, 1));
  WriteLn(FormatFloat('', 12.5), ' ', FormatFloat('0.##', 1e19));

  WriteLn(LastDelimiter('/\', 'c:\dir/sub\file.txt'), ' ', LastDelimiter('.', 'noext'));
  WriteLn(AnsiPos('lo', 'hello'), ' ', AnsiPos('x', 'hello'));
  WriteLn(AnsiCompareStr('abc', 'abd') < 0, ' ', AnsiCompareStr('b', 'a') > 0, ' ', AnsiCompareText('ABC', 'abc') = 0,
    ' ', AnsiSameText('Hello', 'hELLO'), ' ', AnsiSameText('Hello', 'Help'));
  WriteLn(BoolToStr(True), ' ', BoolToStr(False), ' ', BoolToStr(True, True), ' ', BoolToStr(False, True));
  WriteLn(StrToBool('true'), ' ', StrToBool('FALSE'), ' ', StrToBool('1'), ' ', StrToBool('0'), ' ', StrToBool('-1'));
  try
    WriteLn(StrToBool('maybe'));
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  WriteLn(CharInSet('a', ['a'..'z']), ' ', CharInSet('A', ['a'..'z']), ' ', CharInSet('-', ['+', '-']));
  WriteLn(ReverseString('abcdef'), ' [', ReverseString(''), ']');
  WriteLn(DupeString('ab', 3), ' [', DupeString('ab', 0), ']');
  WriteLn(AnsiReplaceStr('a-b-c', '-', '+'), ' ', ReplaceStr('aaa', 'a', 'bb'), ' ', ReplaceText('Hello HELLO', 'hello', 'x'),
    ' ', ReplaceStr('abc', '', 'x'));
  WriteLn(ContainsStr('Hello', 'ell'), ' ', ContainsStr('Hello', 'ELL'), ' ', ContainsText('Hello', 'ELL'), ' ', ContainsStr('x', ''));
  WriteLn(StartsStr('He', 'Hello'), ' ', StartsStr('he', 'Hello'), ' ', StartsText('he', 'Hello'), ' ', StartsStr('', 'x'),
    ' ', StartsStr('Hello!', 'Hello'));
  WriteLn(EndsStr('lo', 'Hello'), ' ', EndsStr('LO', 'Hello'), ' ', EndsText('LO', 'Hello'), ' ', EndsText('oHello', 'Hello'));
  WriteLn(LeftStr('Hello', 2), ' ', RightStr('Hello', 3), ' ', MidStr('Hello', 2, 3), ' [', MidStr('Hello', 9, 2), ']');
  WriteLn(LeftStr('Hi', 10), ' ', RightStr('Hi', 10), ' [', LeftStr('Hi', -1), ']');

  wc := 'w';
  ws := 'wide';
  us := 'unicode';
  ans := 'ansi';
  p := 'pchar';
  WriteLn(wc, ' ', ws, ' ', us, ' ', ans, ' ', p);
end.
