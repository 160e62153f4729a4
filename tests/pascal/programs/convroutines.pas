program ConversionRoutines;
uses SysUtils, DateUtils;
var
  I, Code: Integer;
  F: Double;
  D: TDateTime;
  S: string;
  Y, M, Dd: Word;
begin
  // Try* conversions
  WriteLn(TryStrToInt('42', I), ' ', I);
  WriteLn(TryStrToInt('4x2', I), ' ', TryStrToInt('', I));
  WriteLn(TryStrToInt('$ff', I), ' ', I);
  WriteLn(TryStrToFloat('2.5', F), ' ', F:0:2);
  WriteLn(TryStrToFloat('2.5.1', F), ' ', TryStrToFloat('', F));
  FormatSettings.ShortDateFormat := 'yyyy-mm-dd';
  FormatSettings.DateSeparator := '-';
  WriteLn(TryStrToDate('2024-02-29', D), ' ', FormatDateTime('yyyy/mm/dd', D));
  WriteLn(TryStrToDate('2023-02-29', D), ' ', TryStrToDate('soon', D));

  // Val and Str
  Val('123', I, Code);
  WriteLn(I, ' ', Code);
  Val('12a4', I, Code);
  WriteLn('error at ', Code);
  Val('3.75', F, Code);
  WriteLn(F:0:2, ' ', Code);
  Val('', I, Code);
  WriteLn('empty ', Code);
  Str(42, S);
  WriteLn('[', S, ']');
  Str(42:6, S);
  WriteLn('[', S, ']');
  Str(3.14159:0:3, S);
  WriteLn('[', S, ']');
  Str(2.5:8:2, S);
  WriteLn('[', S, ']');

  // file names are only text
  S := '/home/user/games/list.backup.xml';
  WriteLn(ExtractFileName(S));
  WriteLn(ExtractFileExt(S));
  WriteLn(ExtractFilePath(S));
  WriteLn(ChangeFileExt(S, '.csv'));
  WriteLn(ChangeFileExt('noext', '.txt'));
  WriteLn('[', ExtractFileExt('/dir.d/noext'), ']');
  WriteLn('[', ExtractFilePath('plain.txt'), ']');
  WriteLn(IncludeTrailingPathDelimiter('/tmp'), ' ', IncludeTrailingPathDelimiter('/tmp/'));

  // dates
  D := EncodeDate(2024, 1, 31);
  WriteLn(FormatDateTime('yyyy-mm-dd', IncDay(D, 30)));
  WriteLn(FormatDateTime('yyyy-mm-dd', IncDay(D, -31)));
  WriteLn(FormatDateTime('yyyy-mm-dd', IncMonth(D, 1)));
  WriteLn(FormatDateTime('yyyy-mm-dd', IncMonth(D, -2)));
  WriteLn(FormatDateTime('yyyy-mm-dd', IncMonth(D, 13)));
  WriteLn(FormatDateTime('yyyy-mm-dd', IncYear(EncodeDate(2024, 2, 29), 1)));
  WriteLn(YearOf(D), ' ', MonthOf(D), ' ', DayOf(D));
  WriteLn(DaysBetween(EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 1)));
  WriteLn(DaysBetween(EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 1) + 0.75));
  WriteLn(DaysInAMonth(2024, 2), ' ', DaysInAMonth(2023, 2), ' ', DaysInAMonth(2023, 12));
  D := EncodeDateTime(2025, 6, 7, 8, 9, 10, 11);
  WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', D));
  DecodeDate(D, Y, M, Dd);
  WriteLn(Y, ' ', M, ' ', Dd);

  // FormatSettings honoured by formatting
  FormatSettings.DecimalSeparator := ',';
  FormatSettings.ThousandSeparator := '.';
  WriteLn(FloatToStr(2.5));
  WriteLn(Format('%.2f|%n', [1234.5, 1234567.891]));
  WriteLn(FormatFloat('#,##0.00', 1234.5));
  WriteLn(StrToFloat('3,25'):0:2);
  WriteLn(TryStrToFloat('3.25', F));
  FormatSettings.DecimalSeparator := '.';
  FormatSettings.ThousandSeparator := ',';
  FormatSettings.ShortDateFormat := 'dd/mm/yyyy';
  FormatSettings.DateSeparator := '.';
  D := EncodeDate(2026, 12, 13);
  WriteLn(DateToStr(D));
  WriteLn(FormatDateTime('ddddd', D));
  WriteLn(FormatDateTime('dd/mm/yy', D));
  WriteLn(FormatDateTime('yyyy-mm-dd', StrToDate('01.02.2003')));
end.
