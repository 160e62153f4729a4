program RaiseExceptionRoutines;
{ The dialect's own exception routines beside raise and try; the last RaiseException is not
  caught and ends the script with its text. }
procedure Check(N: Integer);
begin
  if N < 0 then
    RaiseException(erCustomError, 'negative: ' + IntToStr(N));
end;

var
  i: Integer;
begin
  WriteLn('before any: ', Ord(ExceptionType), ' [', ExceptionParam, ']');
  try
    Check(-2);
  except
    WriteLn(ExceptionType = erCustomError, ' ', ExceptionParam);
    WriteLn(ExceptionToString(ExceptionType, ExceptionParam));
  end;
  try
    RaiseException(erTypeMismatch, 'bad value');
  except
    on E: Exception do WriteLn(E.Message, ' / ', ExceptionType = erTypeMismatch, ' / ', ExceptionParam);
  end;
  try
    i := 0;
    i := 10 div i;
  except
    WriteLn(ExceptionType = erDivideByZero, ' ', ExceptionParam);
  end;
  try
    raise EConvertError.Create('plain raise');
  except
    WriteLn(ExceptionType = erException, ' ', ExceptionParam);
  end;
  try
    try
      RaiseException(erCustomError, 'passed on');
    except
      WriteLn('first handler');
      RaiseLastException;
    end;
  except
    WriteLn('second handler: ', ExceptionParam);
  end;
  WriteLn(ExceptionToString(erDivideByZero, ''));
  WriteLn(ExceptionToString(erException, 'text'));
  WriteLn(ExceptionToString(erCustomError, 'custom text'));
  Check(-1);
  WriteLn('not reached');
end.
