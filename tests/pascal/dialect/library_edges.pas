program LibraryEdges;
// What Delphi does where Free Pascal differs, and the edges of the newer routines:
// failures a script can catch instead of a crash.
uses SysUtils, Classes, Math, StrUtils;

var
  L: TStringList;
  I, V, Code: Integer;
  M: array of array of array of Integer;
  O: TObject;
  Calls: Integer;
  D: TDateTime;

function Nested: Integer;
  function Inner(List: TStringList; A, B: Integer): Integer;
  begin
    Result := A - B;
  end;
begin
  L.CustomSort(Inner);
  Result := 0;
end;

function Shrinking(List: TStringList; A, B: Integer): Integer;
begin
  List.Delete(0);
  Result := 0;
end;

function Unsteady(List: TStringList; A, B: Integer): Integer;
begin
  Inc(Calls);
  Result := Random(3) - 1;
end;

begin
  // Delphi's tree: EStringListError is an EListError
  try
    raise EStringListError.Create('sorted');
  except
    on E: EListError do
      WriteLn('EListError catches ', E.ClassName);
  end;
  // Delphi keeps the break character at the end of the line it ends
  WriteLn(WrapText('The quick brown fox jumps over the lazy dog', '|', [' '], 12));
  WriteLn(WrapText('a verylongwordthatcannotbreak b', '|', [' '], 5));
  // an assertion without a message
  try
    Assert(False);
  except
    on E: EAssertionFailed do
      WriteLn(E.ClassName, ': ', E.Message);
  end;
  // empty arrays have no mean, largest or smallest value
  try
    WriteLn(Mean([]));
  except
    on E: EArgumentException do
      WriteLn(E.ClassName, ': ', E.Message);
  end;
  // Val: where the number stops
  Val('2147483648', V, Code);
  WriteLn('overflow code ', Code);
  Val(' 12', V, Code);
  WriteLn(V, ' ', Code);
  Val('12 ', V, Code);
  WriteLn('trailing blank at ', Code);
  // SetLength over three levels
  SetLength(M, 2, 3, 4);
  WriteLn(Length(M), Length(M[1]), Length(M[1][2]));
  M[1][2][3] := 7;
  WriteLn(M[1][2][3]);

  L := TStringList.Create;
  try
    L.CommaText := 'c,a,b';
    try
      Nested;
    except
      on E: EListError do
        WriteLn(E.ClassName, ': ', E.Message);
    end;
    try
      L.CustomSort(Shrinking);
    except
      on E: EListError do
        WriteLn(E.ClassName, ': ', E.Message, ' (', L.Count, ' left)');
    end;
    L.CommaText := 'e,d,c,b,a,f,g,h';
    Calls := 0;
    L.CustomSort(Unsteady);
    WriteLn('unsteady comparison kept ', L.Count, ' items');
    try
      L.Capacity := -1;
    except
      on E: EListError do
        WriteLn(E.ClassName, ': ', E.Message);
    end;
    // an object freed while the list holds it reads back as nil
    O := TObject.Create;
    L.AddObject('x', O);
    O.Free;
    WriteLn(L.Objects[L.Count - 1] = nil);
    try
      L.Exchange(0, 99);
    except
      on E: EListError do
        WriteLn(E.ClassName, ': ', E.Message);
    end;
    // the sorted list ignores duplicates by default and finds with its own case rule
    L.Clear;
    L.Sorted := True;
    L.Add('b');
    L.Add('B');
    L.CaseSensitive := True;
    L.Add('B');
    WriteLn(L.CommaText, ' ', L.IndexOf('b'));
  finally
    L.Free;
  end;
  // dates keep the user's format until the script sets its own
  WriteLn(DateToStr(EncodeDate(2026, 12, 13)));
  FormatSettings.ShortDateFormat := 'd/m/yyyy';
  FormatSettings.DateSeparator := '/';
  WriteLn(DateToStr(EncodeDate(2026, 12, 3)));
  WriteLn(TryStrToDate('31/2/2026', D), ' ', FormatDateTime('yyyy-mm-dd', StrToDate('3/12/2026')));
  // Str and Concat
  WriteLn(Concat('x', 'y', 'z'));
  for I in [3, 1, 2] do
    Write(I);
  WriteLn;
end.
